#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// The state of one service's lookup of one track.
enum class ServiceEnrichmentStatus {
    pending,
    inProgress,
    completed,
    failed,
};

template <>
struct RawValues<ServiceEnrichmentStatus> {
    // "in_progress" is what older versions stored, so the raw value keeps its underscore.
    static constexpr std::array<std::pair<ServiceEnrichmentStatus, std::string_view>, 4> cases{{
        {ServiceEnrichmentStatus::pending, "pending"},
        {ServiceEnrichmentStatus::inProgress, "in_progress"},
        {ServiceEnrichmentStatus::completed, "completed"},
        {ServiceEnrichmentStatus::failed, "failed"},
    }};
};

} // namespace orvell
