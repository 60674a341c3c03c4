/*
 * Binds the shared scrobbling error cases to Rocksky's texts through a traits struct that
 * ServiceError takes as its parameter.
 */
#pragma once

#include "core/channels/scrobbling/ScrobblingErrorCase.h"
#include "core/channels/scrobbling/ServiceError.h"

#include <cstdint>
#include <string_view>

namespace orvell {

struct RockskyErrorTraits {
    using Case = ScrobblingErrorCase;
    static constexpr std::string_view comment = "An error of Rocksky or a self-hosted Rocksky server";
    // The namespace qualifier is needed here and in failureKind: unqualified, the name would find
    // this member and call itself without end.
    static std::string_view caseName(Case errorCase) { return orvell::caseName(errorCase); }
    static ServiceErrorText text(Case errorCase);
    static PublishFailureKind failureKind(Case errorCase, std::int64_t code) {
        return orvell::failureKind(errorCase, code);
    }
};

// The errors of the hosted Rocksky service and of self-hosted Rocksky servers.
using RockskyError = ServiceError<RockskyErrorTraits>;

} // namespace orvell
