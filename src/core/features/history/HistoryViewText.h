#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/HistoryListenRow.h"
#include "core/database/HistoryTimeWindow.h"
#include "core/features/history/HistoryFeature.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvell {

// What the History window's views show that follows from the feature's state alone, so that the
// views only lay it out.

std::string historyTimeWindowTitle(HistoryTimeWindow window);

// The status bar: rows of the list, of how many stored when filters narrow it; tracks while the
// plays sort shows one row per song, listens otherwise.
std::string historyStatusText(const HistoryFeature::State& state);

// The message in place of an empty list.
std::string historyListEmptyText(const HistoryFeature::State& state);

// The inspector's message while no listen is shown.
std::string historyInspectorEmptyText(const HistoryFeature::State& state);

// "Album · 2019", the album or the year alone, or nullopt with neither.
std::optional<std::string> historyAlbumAndYearText(const HistoryListenRow& row);

std::string historyPlayCountText(std::int64_t playCount);

// The enabled scrobbling instances, in the given order: the rows of the not-scrobbled-to filter.
std::vector<ChannelInstance> historyScrobbleInstances(const std::vector<ChannelInstance>& instances);

enum class TriState { off, mixed, on };

// The "Any" box above the instances: on when every listed instance is ticked, mixed when some are;
// ticked instances that are not listed do not count.
TriState historyAnyState(const std::vector<ChannelInstance>& listed,
                         const std::set<ChannelInstanceID>& ticked);

// The inspector's channel rows, grouped: scrobbling, then link, then posting instances, each in the
// given order, leaving out disabled ones, export channels and empty groups. A link instance is
// listed only when `hasOpenTrack` says it has something to open.
std::vector<std::vector<ChannelInstance>>
historyInspectorChannelGroups(const std::vector<ChannelInstance>& instances,
                              const std::function<bool(const ChannelInstance&)>& hasOpenTrack);

// The failure shown under the inspected listen's row for `instance`: for a scrobbler, that of the
// user's latest publish of the listen there; otherwise, while the listen has not reached the
// instance, the message of its outbox entry there that stopped for the user.
std::optional<std::string> historyChannelErrorText(const HistoryFeature::State& state,
                                                   const HistoryListenRow& row,
                                                   const ChannelInstance& instance);

} // namespace orvell
