#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// The state of one queued publication of a listen to a channel instance.
enum class OutboxStatus {
    // Waiting to be published, also after a failure with attempts left and after a release.
    pending,
    // Taken by the publishing worker.
    inFlight,
    completed,
    // Failed for good.
    failed,
};

template <>
struct RawValues<OutboxStatus> {
    static constexpr std::array<std::pair<OutboxStatus, std::string_view>, 4> cases{{
        {OutboxStatus::pending, "pending"},
        {OutboxStatus::inFlight, "inFlight"},
        {OutboxStatus::completed, "completed"},
        {OutboxStatus::failed, "failed"},
    }};
};

} // namespace orvell
