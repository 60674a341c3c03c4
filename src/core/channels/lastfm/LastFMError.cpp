#include "core/channels/lastfm/LastFMError.h"

namespace orvell {

std::string_view LastFMErrorTraits::caseName(Case errorCase) {
    switch (errorCase) {
    case Case::trackIgnored:
        return "trackIgnored";
    case Case::apiError:
        return "apiError";
    case Case::networkError:
        return "networkError";
    case Case::notAuthenticated:
        return "notAuthenticated";
    case Case::invalidSessionKey:
        return "invalidSessionKey";
    case Case::rateLimitExceeded:
        return "rateLimitExceeded";
    case Case::serviceOffline:
        break;
    }
    return "serviceOffline";
}

ServiceErrorText LastFMErrorTraits::text(Case errorCase) {
    switch (errorCase) {
    case Case::trackIgnored:
        return {"channel.error.lastFM.trackIgnored", "Track ignored by Last.fm: {}"};
    case Case::apiError:
        return {"channel.error.lastFM.apiError", "Last.fm API error {}: {}"};
    case Case::networkError:
        return {"channel.error.lastFM.networkError", "Network error: {}"};
    case Case::notAuthenticated:
        return {"channel.error.lastFM.notAuthenticated", "Not authenticated with Last.fm"};
    case Case::invalidSessionKey:
        return {"channel.error.lastFM.sessionExpired", "Last.fm session has expired"};
    case Case::rateLimitExceeded:
        return {"channel.error.lastFM.rateLimited", "Last.fm rate limit exceeded"};
    case Case::serviceOffline:
        break;
    }
    return {"channel.error.lastFM.serviceOffline", "Last.fm service is temporarily offline"};
}

// apiError carries the error code Last.fm reported; of those that remain after the mapping, only 8
// ("Operation failed", a back-end fault) is worth trying again. Retrying an ignored track cannot
// help; a missing or expired session needs the user.
PublishFailureKind LastFMErrorTraits::failureKind(Case errorCase, std::int64_t code) {
    constexpr std::int64_t operationFailed = 8;
    if (errorCase == Case::apiError)
        return code == operationFailed ? PublishFailureKind::retry : PublishFailureKind::permanent;
    return errorCase == Case::trackIgnored ? PublishFailureKind::permanent : PublishFailureKind::needsUser;
}

} // namespace orvell
