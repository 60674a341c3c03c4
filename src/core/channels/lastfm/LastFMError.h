/*
 * Supplies the cases, names, texts and failure kinds with which the ServiceError template becomes
 * LastFMError.
 */
#pragma once

#include "core/channels/scrobbling/ServiceError.h"

#include <cstdint>
#include <string_view>

namespace orvell {

struct LastFMErrorTraits {
    enum class Case {
        trackIgnored,
        apiError,
        networkError,
        notAuthenticated,
        invalidSessionKey,
        rateLimitExceeded,
        serviceOffline,
    };
    static constexpr Case reasonCase = Case::trackIgnored;
    static constexpr std::string_view comment = "An error of Last.fm";
    static std::string_view caseName(Case errorCase);
    static ServiceErrorText text(Case errorCase);
    // `code` matters for apiError alone: 8 gives retry, while another such as 6 gives permanent.
    static PublishFailureKind failureKind(Case errorCase, std::int64_t code);
};

// The errors of the Last.fm web service. trackIgnored is made by withReason().
using LastFMError = ServiceError<LastFMErrorTraits>;

} // namespace orvell
