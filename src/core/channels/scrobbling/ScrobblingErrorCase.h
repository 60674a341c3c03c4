#pragma once

#include <string_view>

namespace orvell {

// The cases of the ListenBrainz and Rocksky error enumerations, which differ only in their texts.
enum class ScrobblingErrorCase {
    apiError,
    networkError,
    notConfigured,
    notAuthenticated,
    invalidToken,
    rateLimitExceeded,
    serviceOffline,
    invalidResponse,
};

std::string_view caseName(ScrobblingErrorCase errorCase);

} // namespace orvell
