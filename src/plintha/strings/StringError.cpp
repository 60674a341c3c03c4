/*
 * Supplies the texts of StringError. what() and englishText() come from one constant, so they
 * cannot drift apart; a second case would need a choice here.
 */
#include "plintha/strings/StringError.h"

namespace plintha {

namespace {
constexpr std::string_view unableToDecodeJSONText = "Unable to decode JSON.";
} // namespace

StringError::StringError(Case errorCase)
    : std::runtime_error(std::string(unableToDecodeJSONText)), case_(errorCase) {}

std::string StringError::localizationKey() const {
    return "plintha.error.string.unableToDecodeJSON";
}

std::string_view StringError::englishText() const {
    return unableToDecodeJSONText;
}

} // namespace plintha
