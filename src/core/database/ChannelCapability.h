#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// What a kind of channel can do.
enum class ChannelCapability {
    // Receives listens through the outbox.
    publishing,
    // Looks tracks up and stores what it finds.
    enrichment,
    // Is told which track is playing right now.
    nowPlaying,
};

template <>
struct RawValues<ChannelCapability> {
    static constexpr std::array<std::pair<ChannelCapability, std::string_view>, 3> cases{{
        {ChannelCapability::publishing, "publishing"},
        {ChannelCapability::enrichment, "enrichment"},
        {ChannelCapability::nowPlaying, "nowPlaying"},
    }};
};

} // namespace orvell
