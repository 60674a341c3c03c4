/*
 * Compares action groups level by level, from groups to actions to sub-actions, with one showAlike
 * overload for each. Elements are paired by position, so a different count or order makes two
 * values unequal.
 */
#include "core/features/menubar/TrackChannelActions.h"

#include <algorithm>

namespace orvell {

namespace {

bool showAlike(const ChannelTrackSubAction& left, const ChannelTrackSubAction& right) {
    return left.id == right.id && left.label == right.label && left.systemImage == right.systemImage;
}

// An action's label is a closure, unlike a sub-action's string, so it can't be compared and is
// left out.
bool showAlike(const ChannelTrackAction& left, const ChannelTrackAction& right) {
    return left.id == right.id && left.systemImage == right.systemImage &&
           std::ranges::equal(left.subActions, right.subActions,
                              [](const auto& a, const auto& b) { return showAlike(a, b); });
}

// A change of the lookup state alone makes groups differ, since that state decides which rows the
// menu shows.
bool showAlike(const ChannelTrackActionProvider::ChannelActions& left,
               const ChannelTrackActionProvider::ChannelActions& right) {
    return left.instanceID == right.instanceID && left.channelID == right.channelID &&
           left.channelName == right.channelName && left.enrichmentState == right.enrichmentState &&
           left.enrichment == right.enrichment &&
           std::ranges::equal(left.actions, right.actions,
                              [](const auto& a, const auto& b) { return showAlike(a, b); });
}

} // namespace

bool operator==(const TrackChannelActions& left, const TrackChannelActions& right) {
    return std::ranges::equal(left.groups, right.groups,
                              [](const auto& a, const auto& b) { return showAlike(a, b); });
}

} // namespace orvell
