/*
 * Supplies the ServiceError template with what is particular to Maloja: the cases, their names and
 * texts, and their failure kinds. A case added to the enum without branches in caseName and text
 * would be reported as serviceOffline.
 */
#pragma once

#include "core/channels/scrobbling/ServiceError.h"

#include <cstdint>
#include <string_view>

namespace orvell {

struct MalojaErrorTraits {
    enum class Case {
        apiError,
        networkError,
        notConfigured,
        notAuthenticated,
        invalidApiKey,
        rateLimitExceeded,
        serviceOffline,
    };
    static constexpr std::string_view comment = "An error of a Maloja scrobble server";
    static std::string_view caseName(Case errorCase);
    static ServiceErrorText text(Case errorCase);
    static PublishFailureKind failureKind(Case errorCase, std::int64_t code);
};

// The errors of a Maloja server.
using MalojaError = ServiceError<MalojaErrorTraits>;

} // namespace orvell
