/*
 * Gives each ListenBrainz error case its text key and English wording.
 */
#include "core/channels/listenbrainz/ListenBrainzError.h"

namespace orvell {

ServiceErrorText ListenBrainzErrorTraits::text(Case errorCase) {
    switch (errorCase) {
    // The placeholders take the status and then the server's message, so apiError(404, "") reads
    // "ListenBrainz API error 404: ".
    case Case::apiError:
        return {"channel.error.listenBrainz.apiError", "ListenBrainz API error {}: {}"};
    case Case::networkError:
        return {"channel.error.listenBrainz.networkError", "Network error: {}"};
    case Case::notConfigured:
        return {"channel.error.listenBrainz.notConfigured",
                "ListenBrainz-compatible channel has not been configured"};
    case Case::notAuthenticated:
        return {"channel.error.listenBrainz.notAuthenticated", "Not authenticated with ListenBrainz"};
    case Case::invalidToken:
        return {"channel.error.listenBrainz.invalidToken", "ListenBrainz token is invalid"};
    case Case::rateLimitExceeded:
        return {"channel.error.listenBrainz.rateLimited", "ListenBrainz rate limit exceeded"};
    case Case::serviceOffline:
        return {"channel.error.listenBrainz.serviceOffline", "ListenBrainz service is temporarily offline"};
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    // Without a default label, compilers can warn when a new case is not handled here.
    case Case::invalidResponse:
        break;
    }
    return {"channel.error.listenBrainz.invalidResponse",
            "The server returned an unexpected response. Verify the API Base URL is correct and points to a "
            "ListenBrainz-compatible endpoint."};
}

} // namespace orvell
