/*
 * Turns a stored record into dated widget entries. makeCurrentEntry and timeline each call the
 * loader once and, if there is a record, read the time once, so that all dates of one answer share
 * the same "now"; entryOf then copies the record's fields. A loader made by suiteData opens the
 * suite anew at each call.
 */
#include "core/widget/NowPlayingProvider.h"

#include "plintha/diagnosing/Log.h"

#include <exception>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "NowPlayingProvider";

NowPlayingEntry entryOf(const NowPlayingWidgetData& record, platform::Date date, bool isStale) {
    return NowPlayingEntry{.date = date,
                           .title = record.title,
                           .artist = record.artist,
                           .artworkData = record.artworkData,
                           .releaseYear = record.releaseYear,
                           .albumTitle = record.albumTitle,
                           .recognizedAt = record.recognizedAt,
                           .trackID = record.trackID,
                           .isStale = isStale};
}

} // namespace

NowPlayingProvider::NowPlayingProvider(LoadData loadData, platform::DateGenerator dates)
    : loadData_(std::move(loadData)), dates_(std::move(dates)) {}

NowPlayingProvider::LoadData NowPlayingProvider::suiteData(OpenSuite openSuite) {
    return [openSuite = std::move(openSuite)]() -> std::optional<NowPlayingWidgetData> {
        try {
            // The temporary pointer lives until the whole expression is done, so the suite stays
            // alive while it is read.
            return loadData(*openSuite());
        } catch (const std::exception& error) {
            plintha::logError(category, error, "Failed to open the shared suite");
            return std::nullopt;
        }
    };
}

std::optional<NowPlayingWidgetData> NowPlayingProvider::loadData(const platform::UserDefaults& suite) {
    const auto data = suite.dataValue(NowPlayingWidgetData::storageKey);
    return data ? NowPlayingWidgetData::decoded(*data) : std::nullopt;
}

NowPlayingEntry NowPlayingProvider::snapshot(bool isPreview) const {
    return isPreview ? NowPlayingEntry::placeholder() : makeCurrentEntry();
}

NowPlayingEntry NowPlayingProvider::makeCurrentEntry() const {
    const auto record = loadData_();
    if (!record) return NowPlayingEntry::empty();
    const auto now = dates_.now();
    // The limit itself counts as stale: at exactly 900 seconds the entry is already faded.
    return entryOf(*record, now, now >= record->recognizedAt + staleAfter);
}

std::vector<NowPlayingEntry> NowPlayingProvider::timeline() const {
    const auto record = loadData_();
    if (!record) return {NowPlayingEntry::empty()};
    const auto now = dates_.now();
    const auto staleAt = record->recognizedAt + staleAfter;
    const bool stale = now >= staleAt;

    std::vector<NowPlayingEntry> entries{entryOf(*record, now, stale)};
    // Offsets count from `staleAt` for a fresh track and from `now` for a stale one. Heard 10
    // minutes ago, a track gets entries at now, then 5, 20, 50, 125 and 245 minutes later. For a
    // stale track the zero offset would repeat the first entry's date, so it is skipped and five
    // entries remain.
    for (const auto offset : refreshOffsets) {
        if (stale && offset == std::chrono::seconds(0)) continue;
        entries.push_back(entryOf(*record, (stale ? now : staleAt) + offset, true));
    }
    return entries;
}

} // namespace orvell
