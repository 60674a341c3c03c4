#pragma once

#include "core/database/ChannelInstanceID.h"
#include "platform/foundation/UUID.h"

#include <compare>
#include <string>

namespace orvell {

// One channel action as the menu offers it for one listen: the listen, the channel instance that
// offers the action and the action's identifier within that instance's list.
struct TrackActionID {
    platform::UUID listenID{};
    ChannelInstanceID instanceID{};
    std::string actionID{};

    friend bool operator==(const TrackActionID&, const TrackActionID&) = default;
    friend std::strong_ordering operator<=>(const TrackActionID&, const TrackActionID&) = default;
};

std::string describe(const TrackActionID& id);

} // namespace orvell
