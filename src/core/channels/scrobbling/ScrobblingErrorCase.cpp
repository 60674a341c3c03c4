/*
 * Turns the error cases the scrobbling services share into names for log lines and into the
 * outbox's treatment of a failed publication.
 */
#include "core/channels/scrobbling/ScrobblingErrorCase.h"

#include "core/channels/scrobbling/ServiceError.h"

namespace orvell {

std::string_view caseName(ScrobblingErrorCase errorCase) {
    using enum ScrobblingErrorCase;
    switch (errorCase) {
    case apiError:
        return "apiError";
    case networkError:
        return "networkError";
    case notConfigured:
        return "notConfigured";
    case notAuthenticated:
        return "notAuthenticated";
    case invalidToken:
        return "invalidToken";
    case rateLimitExceeded:
        return "rateLimitExceeded";
    case serviceOffline:
        return "serviceOffline";
    // Leaving the switch here gives every path a return value, one outside the enumeration
    // included.
    case invalidResponse:
        break;
    }
    return "invalidResponse";
}

PublishFailureKind failureKind(ScrobblingErrorCase errorCase, std::int64_t code) {
    if (errorCase != ScrobblingErrorCase::apiError) return PublishFailureKind::needsUser;
    // For example, -1 gives retry, 404 permanent, and 408 or 503 retry.
    return code < 0 ? PublishFailureKind::retry : failureKindOfStatus(code);
}

} // namespace orvell
