#pragma once

#include "core/database/TrackWithContext.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// One entry of an action's submenu.
struct ChannelTrackSubAction {
    // Unique within its action.
    std::string id{};
    std::string label{};
    // The icon shown beside the label, by name.
    std::optional<std::string> systemImage{};
    // Blocks until done; throws what went wrong. Callable from any thread.
    std::function<void(const TrackWithContext& track, std::stop_token stop)> perform{};
};

// What a channel offers to do with one listened track in the menus: show it on the service, copy
// its link, post about it. Copied freely; every function may be called from any thread unless
// said otherwise, and none refers to the views that show it.
struct ChannelTrackAction {
    // Unique within the channel's list.
    std::string id{};
    // May be computed, e.g. from the account's handle, and may block for it.
    std::function<std::string(const TrackWithContext& track)> label{};
    std::optional<std::string> systemImage{};
    // Whether the action is shown at all for the track; called on the main queue.
    std::function<bool(const TrackWithContext& track)> isAvailable{};
    // Whether the shown action can be picked.
    std::function<bool(const TrackWithContext& track)> isEnabled{};
    // Blocks until done; throws what went wrong.
    std::function<void(const TrackWithContext& track, std::stop_token stop)> perform{};
    // Empty for a plain action.
    std::vector<ChannelTrackSubAction> subActions{};

    // The label of an action whose text does not depend on the track.
    static std::function<std::string(const TrackWithContext&)> fixedLabel(std::string text);
};

} // namespace orvell
