/*
 * Maps each Rocksky error case to a localization key and its English text. The braces in the first
 * two texts are places for values: two for an API error, one for a network error.
 */
#include "core/channels/rocksky/RockskyError.h"

namespace orvell {

ServiceErrorText RockskyErrorTraits::text(Case errorCase) {
    switch (errorCase) {
    case Case::apiError:
        return {"channel.error.rocksky.apiError", "Rocksky API error {}: {}"};
    case Case::networkError:
        return {"channel.error.rocksky.networkError", "Network error: {}"};
    case Case::notConfigured:
        return {"channel.error.rocksky.unavailable", "Rocksky channel has not been configured"};
    case Case::notAuthenticated:
        return {"channel.error.rocksky.notAuthenticated", "Not authenticated with Rocksky"};
    case Case::invalidToken:
        return {"channel.error.rocksky.invalidToken", "Rocksky token is invalid"};
    case Case::rateLimitExceeded:
        return {"channel.error.rocksky.rateLimited", "Rocksky rate limit exceeded"};
    case Case::serviceOffline:
        return {"channel.error.rocksky.serviceOffline", "Rocksky service is temporarily offline"};
    // Leaves the switch for the return below it, so the function returns a text on every path.
    // Without a default label the compiler can warn when a new case lacks one.
    case Case::invalidResponse:
        break;
    }
    return {"channel.error.rocksky.invalidResponse", "Invalid response from Rocksky"};
}

} // namespace orvell
