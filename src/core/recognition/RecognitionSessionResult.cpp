/*
 * Builds and recognises the session errors that callers tell apart by domain and code.
 */
#include "core/recognition/RecognitionSessionResult.h"

#include "platform/audio/CaptureUnavailableError.h"
#include "platform/matching/MatchingError.h"

namespace orvell {

RecognitionSessionError RecognitionSessionError::captureUnavailable(std::string reason) {
    // The temporary error with an empty reason lends only its general text; the specific reason
    // travels separately in failureReason.
    return {.domain = std::string(platform::captureUnavailableErrorDomain),
            .code = platform::CaptureUnavailableError::code,
            .localizedDescription = platform::CaptureUnavailableError("").what(),
            .failureReason = std::move(reason)};
}

bool RecognitionSessionError::isCaptureUnavailable() const {
    // Both parts must agree, because a code has meaning only within its domain.
    return domain == platform::captureUnavailableErrorDomain &&
           code == platform::CaptureUnavailableError::code;
}

bool RecognitionSessionError::isMatchAttemptFailed() const {
    return domain == platform::matchingErrorDomain && code == matchAttemptFailedCode;
}

} // namespace orvell
