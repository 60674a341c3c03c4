/*
 * Turns an error code into two texts: an English sentence, fixed as what() at construction, and a
 * localization key, looked up on each call.
 */
#include "platform/matching/MatchingError.h"

namespace platform {

namespace {

const char* englishText(MatchingErrorCode code) {
    switch (code) {
    case MatchingErrorCode::invalidAudioFormat:
        return "The audio has no usable sample rate or channel count.";
    case MatchingErrorCode::catalogInvalid:
        return "The song catalogue could not be read.";
    case MatchingErrorCode::catalogEmpty:
        return "The song catalogue is empty. Add songs with orvell-catalog.";
    }
    // Reached only by a value that is none of the enumerators. It returns an empty string, not
    // null, because std::runtime_error cannot be built from a null pointer.
    return "";
}

} // namespace

MatchingError::MatchingError(MatchingErrorCode code) : std::runtime_error(englishText(code)), code_(code) {}

std::string_view MatchingError::localizationKey() const {
    switch (code_) {
    case MatchingErrorCode::invalidAudioFormat:
        return "matching.error.invalidAudioFormat";
    case MatchingErrorCode::catalogInvalid:
        return "matching.error.catalogInvalid";
    case MatchingErrorCode::catalogEmpty:
        return "matching.error.catalogEmpty";
    }
    return "";
}

} // namespace platform
