/*
 * Maps each Maloja error case to a stable name, a localisation key with its English text, and the
 * kind of publishing failure it counts as. The three functions share no state, and only
 * failureKind looks at the status code.
 */
#include "core/channels/maloja/MalojaError.h"

namespace orvell {

std::string_view MalojaErrorTraits::caseName(Case errorCase) {
    switch (errorCase) {
    case Case::apiError:
        return "apiError";
    case Case::networkError:
        return "networkError";
    case Case::notConfigured:
        return "notConfigured";
    case Case::notAuthenticated:
        return "notAuthenticated";
    case Case::invalidApiKey:
        return "invalidApiKey";
    case Case::rateLimitExceeded:
        return "rateLimitExceeded";
    case Case::serviceOffline:
        // The last case leaves the switch for the return below, so the function has a result on
        // every path. Without a default label a compiler can still warn about an enumerator that
        // is not listed.
        break;
    }
    return "serviceOffline";
}

ServiceErrorText MalojaErrorTraits::text(Case errorCase) {
    switch (errorCase) {
    case Case::apiError:
        return {"channel.error.maloja.apiError", "Maloja API error {}: {}"};
    case Case::networkError:
        return {"channel.error.maloja.networkError", "Network error: {}"};
    case Case::notConfigured:
        // The key does not repeat the case name here, nor in the next three cases, so keys cannot
        // be built from caseName.
        return {"channel.error.maloja.unavailable", "Maloja channel has not been configured"};
    case Case::notAuthenticated:
        return {"channel.error.maloja.missingAPIKey", "No API key configured for Maloja"};
    case Case::invalidApiKey:
        return {"channel.error.maloja.invalidAPIKey", "Maloja API key is invalid"};
    case Case::rateLimitExceeded:
        return {"channel.error.maloja.rateLimited", "Maloja rate limit exceeded"};
    case Case::serviceOffline:
        break;
    }
    return {"channel.error.maloja.serviceOffline", "Maloja service is temporarily offline"};
}

// An apiError without a status (code 0) is the server's own refusal of the scrobble.
PublishFailureKind MalojaErrorTraits::failureKind(Case errorCase, std::int64_t code) {
    // The code counts for apiError alone; the other cases give needsUser whatever it is.
    if (errorCase != Case::apiError) return PublishFailureKind::needsUser;
    return code == 0 ? PublishFailureKind::permanent : failureKindOfStatus(code);
}

} // namespace orvell
