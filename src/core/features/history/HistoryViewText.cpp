/*
 * Turns the History feature's state and rows into the texts and channel lists that its views show.
 * The functions keep no state of their own and read only their arguments and the localized
 * strings. The sort decides whether a count speaks of tracks or listens, and active filters decide
 * whether it is set against the total. The channel functions drop disabled channels where they
 * build a list, and an error text is shown only if it belongs to the given row and channel.
 */
#include "core/features/history/HistoryViewText.h"

#include "platform/l10n/Localized.h"

#include <algorithm>

namespace orvell {

namespace {

// Channels that are listed only when they have a track to open.
bool isLinkChannelType(ChannelType type) {
    return type == ChannelType::appleMusic || type == ChannelType::deezer || type == ChannelType::spotify;
}

bool isPostingChannelType(ChannelType type) {
    return type == ChannelType::activitypub || type == ChannelType::bluesky;
}

} // namespace

std::string historyTimeWindowTitle(HistoryTimeWindow window) {
    switch (window) {
    case HistoryTimeWindow::allTime:
        return platform::localized("history.sidebar.time.all", "All time", "History sidebar time filter.");
    case HistoryTimeWindow::today:
        return platform::localized("history.sidebar.time.today", "Today", "History sidebar time filter.");
    case HistoryTimeWindow::thisWeek:
        return platform::localized("history.sidebar.time.thisWeek", "This week",
                                   "History sidebar time filter.");
    case HistoryTimeWindow::lastWeek:
        return platform::localized("history.sidebar.time.lastWeek", "Last week",
                                   "History sidebar time filter.");
    case HistoryTimeWindow::thisMonth:
        return platform::localized("history.sidebar.time.thisMonth", "This month",
                                   "History sidebar time filter.");
    case HistoryTimeWindow::lastMonth:
        return platform::localized("history.sidebar.time.lastMonth", "Last month",
                                   "History sidebar time filter.");
    case HistoryTimeWindow::thisYear:
        return platform::localized("history.sidebar.time.thisYear", "This year",
                                   "History sidebar time filter.");
    }
    // Reached only by a value outside the enumeration, since the named windows return above. There
    // is no default case, so a compiler can warn when a new window has no title.
    return {};
}

std::string historyStatusText(const HistoryFeature::State& state) {
    // Sorted by plays, the list has one row per track instead of one per listen, so the noun and
    // the total have to change with it.
    const bool tracks = state.sort.column == HistorySortColumn::plays;
    if (!state.hasActiveFilters()) {
        // The count is passed twice: the first chooses between singular and plural, the last fills
        // the placeholder.
        return tracks ? platform::localizedPlural(
                            "history.status.tracks.count %lld", state.totalCount, {"{} track", "{} tracks"},
                            "History status bar: rows while sorted by plays.", state.totalCount)
                      : platform::localizedPlural("history.status.listens.count %lld", state.totalCount,
                                                  {"{} listen", "{} listens"},
                                                  "History status bar: listens shown.", state.totalCount);
    }
    // The total chooses the plural form, not the number shown: 1 of 120 gives "1 of 120 listens",
    // and 0 of 1 gives "0 of 1 listen".
    const auto total = tracks ? state.unfilteredTracksCount : state.unfilteredListensCount;
    return tracks ? platform::localizedPlural("history.status.tracks.filteredCount %lld %lld", total,
                                              {"{} of {} track", "{} of {} tracks"},
                                              "History status bar: tracks shown of all stored tracks; the "
                                              "noun agrees with the second number.",
                                              state.totalCount, total)
                  : platform::localizedPlural("history.status.listens.filteredCount %lld %lld", total,
                                              {"{} of {} listen", "{} of {} listens"},
                                              "History status bar: listens shown of all stored listens; the "
                                              "noun agrees with the second number.",
                                              state.totalCount, total);
}

std::string historyListEmptyText(const HistoryFeature::State& state) {
    if (state.hasActiveFilters())
        return platform::localized("history.list.empty.filtered", "No hits found (hehe)",
                                   "History list when the filters match no listen.");
    return platform::localized(
        "history.list.empty.unfiltered",
        "No listens yet\n\nAdd your music to the recognition catalogue (Settings, \"Add Music Folder…\", or "
        "orvell-catalog add ~/Music in a terminal), then choose \"Start Listening\" in the tray menu.",
        "History list when no listen is stored: how to get the first one.");
}

// The order of the checks matters. With nothing stored the filtered count is 0 as well, so the
// empty history must be recognised first, or the text would advise changing filters that hide
// nothing.
std::string historyInspectorEmptyText(const HistoryFeature::State& state) {
    if (state.unfilteredListensCount == 0)
        return platform::localized("history.inspector.empty.noListens", "Nothing to inspect yet",
                                   "History inspector when no listen is stored.");
    if (state.totalCount != 0)
        return platform::localized("history.inspector.empty.noSelection", "Select a listen",
                                   "History inspector when no listen is selected.");
    return platform::localized("history.inspector.empty.filtered", "Adjust filters to see results",
                               "History inspector when the filters hide every listen.");
}

// An album and the year 1999 give the album, a middle dot and 1999; one of them alone stands
// without the dot. With neither there is no value, so the caller can leave the line out.
std::optional<std::string> historyAlbumAndYearText(const HistoryListenRow& row) {
    if (row.album && row.year) return *row.album + " · " + std::to_string(*row.year);
    if (row.album) return *row.album;
    if (row.year) return std::to_string(*row.year);
    return std::nullopt;
}

std::string historyPlayCountText(std::int64_t playCount) {
    return platform::localizedPlural("history.inspector.plays.count %lld", playCount, {"{} play", "{} plays"},
                                     "History inspector: how often the track was played.", playCount);
}

// The enabled scrobblers in the order given.
std::vector<ChannelInstance> historyScrobbleInstances(const std::vector<ChannelInstance>& instances) {
    std::vector<ChannelInstance> listed;
    std::ranges::copy_if(instances, std::back_inserter(listed), [](const ChannelInstance& instance) {
        return instance.isEnabled && isScrobblingChannelType(instance.channelType);
    });
    return listed;
}

// Ticked channels that are not listed do not count. With two listed, one ticked gives mixed and
// two give on.
TriState historyAnyState(const std::vector<ChannelInstance>& listed,
                         const std::set<ChannelInstanceID>& ticked) {
    const auto count = std::ranges::count_if(
        listed, [&](const ChannelInstance& instance) { return ticked.contains(instance.instanceID); });
    // Must come before the comparison with the size: for an empty list both numbers are 0, and the
    // result would be on instead of off.
    if (count == 0) return TriState::off;
    return count == static_cast<std::ptrdiff_t>(listed.size()) ? TriState::on : TriState::mixed;
}

// Up to three groups in a fixed order: scrobblers, then links, then posting channels, each in the
// order given. A channel of none of these kinds is left out, and so is a group without channels,
// so the caller gets no empty section.
std::vector<std::vector<ChannelInstance>>
historyInspectorChannelGroups(const std::vector<ChannelInstance>& instances,
                              const std::function<bool(const ChannelInstance&)>& hasOpenTrack) {
    std::vector<ChannelInstance> scrobbling;
    std::vector<ChannelInstance> link;
    std::vector<ChannelInstance> posting;
    for (const auto& instance : instances) {
        if (!instance.isEnabled) continue;
        if (isScrobblingChannelType(instance.channelType)) {
            scrobbling.push_back(instance);
        } else if (isLinkChannelType(instance.channelType)) {
            // The callback is asked only about enabled link channels. One without a track to open
            // is dropped, as its entry would lead nowhere.
            if (hasOpenTrack(instance)) link.push_back(instance);
        } else if (isPostingChannelType(instance.channelType)) {
            posting.push_back(instance);
        }
    }
    std::vector<std::vector<ChannelInstance>> groups;
    for (auto* group : {&scrobbling, &link, &posting}) {
        if (!group->empty()) groups.push_back(std::move(*group));
    }
    return groups;
}

// Looks in two places. For a scrobbler, the error of a publish requested from this row comes
// first; after that, a failed outbox entry of the loaded track context is used.
std::optional<std::string> historyChannelErrorText(const HistoryFeature::State& state,
                                                   const HistoryListenRow& row,
                                                   const ChannelInstance& instance) {
    if (isScrobblingChannelType(instance.channelType)) {
        const auto published = state.publishErrors.find(PerRowKey{row.id, instance.instanceID});
        if (published != state.publishErrors.end()) return published->second;
    }
    const auto& context = state.selectedTrackContext;
    // A row already scrobbled to the channel shows no older outbox failure. The context is loaded
    // separately from the row and may still belong to the listen selected before, so its listen
    // must match, or another listen's error would appear here.
    if (row.scrobbledTo.contains(instance.instanceID) || !context || context->listen.id != row.id)
        return std::nullopt;
    const auto entry = context->outboxEntry(instance.instanceID);
    // An entry in another status has not failed, so it yields no text.
    if (!entry || entry->status != OutboxStatus::failed) return std::nullopt;
    return entry->errorMessage;
}

} // namespace orvell
