#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <cstdint>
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
// Past the cases every service shares (see ServiceError): an apiError without a status (code -1)
// is a passing fault and one with a status is read as that status; a missing or rejected token, a
// missing server address and an answer that is no answer of the API need the user.
PublishFailureKind failureKind(ScrobblingErrorCase errorCase, std::int64_t code);

} // namespace orvell
