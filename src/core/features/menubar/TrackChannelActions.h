#pragma once

#include "core/channels/registry/ChannelTrackActionProvider.h"

#include <vector>

namespace orvell {

// The channels' action groups for one listen, as the provider gave them. Two compare equal when
// the menu shows them alike: by the groups' and actions' identifiers, names, symbols and states,
// not by their closures. So groups built again for an unchanged channel are no change of the
// menu's state, while the newest closures are still the ones kept.
struct TrackChannelActions {
    std::vector<ChannelTrackActionProvider::ChannelActions> groups{};

    friend bool operator==(const TrackChannelActions& left, const TrackChannelActions& right);
};

} // namespace orvell
