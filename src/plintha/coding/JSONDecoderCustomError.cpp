/*
 * Builds the error's texts from one table of case name and verb, so the localization key and the
 * English sentence stay in step.
 */
#include "plintha/coding/JSONDecoderCustomError.h"

#include <string_view>
#include <utility>

namespace plintha {

namespace {

struct CaseTexts {
    std::string_view name;
    std::string_view verb;
};

CaseTexts texts(JSONDecoderCustomError::Case errorCase) {
    switch (errorCase) {
    case JSONDecoderCustomError::Case::unableToLocateJSONFile:
        return {"unableToLocateJSONFile", "locate"};
    case JSONDecoderCustomError::Case::unableToLoadJSONFile:
        return {"unableToLoadJSONFile", "load"};
    case JSONDecoderCustomError::Case::unableToDecodeJSONFile:
        return {"unableToDecodeJSONFile", "decode"};
    }
    // Reached just for a value outside the enum; both texts are then empty.
    return {};
}

std::string englishText(JSONDecoderCustomError::Case errorCase, const std::string& file) {
    return "Unable to " + std::string(texts(errorCase).verb) + " the JSON file “" + file + "”.";
}

} // namespace

// The base class is initialized before the members, so the message is built from `file` before it
// is moved away. The qualified call is needed because the member englishText() hides the free
// function.
JSONDecoderCustomError::JSONDecoderCustomError(Case errorCase, std::string file)
    : std::runtime_error(plintha::englishText(errorCase, file)), case_(errorCase), file_(std::move(file)) {}

std::string JSONDecoderCustomError::localizationKey() const {
    return "plintha.error.jsonDecoder." + std::string(texts(case_).name);
}

std::string JSONDecoderCustomError::englishText() const {
    return plintha::englishText(case_, file_);
}

} // namespace plintha
