#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ListenSource.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvell {

// One row of the History list: a listen with its track, or in the plays sort one song, shown
// through its newest listen.
struct HistoryListenRow {
    // The listen's identifier; in the plays sort that of the song's newest listen.
    platform::UUID id{};
    platform::UUID trackID{};
    std::string title{};
    std::string artist{};
    std::optional<std::string> album{};
    std::optional<int> year{};
    std::optional<std::string> artworkURL{};
    platform::Date heardAt{};
    // Every stored listen of the track, whatever the query; in the plays sort the sum over the
    // song's tracks.
    std::int64_t playCount = 0;
    ListenSource source = ListenSource::localRecognition;
    // Sources of further listens shown through this row: a Shazam import folded into it.
    std::set<ListenSource> collapsedSources{};
    // Seconds.
    std::optional<double> duration{};
    bool isLiked = false;
    std::set<ChannelInstanceID> scrobbledTo{};

    friend bool operator==(const HistoryListenRow&, const HistoryListenRow&) = default;
};

// Folds Shazam-imported rows into the local recognition they duplicate. When the rows hold both
// sources, each imported row is matched to the nearest local row of the same track heard within
// that row's duration (60 seconds without one; the earlier row in the list wins a tie); matched
// imported rows are left out and the local row gains shazamLibraryImport in collapsedSources.
// Otherwise, and for every other row, nothing changes; the order is kept.
std::vector<HistoryListenRow> collapseShazamDuplicates(std::vector<HistoryListenRow> rows);

} // namespace orvell

template <>
struct std::hash<orvell::HistoryListenRow> {
    std::size_t operator()(const orvell::HistoryListenRow& row) const noexcept;
};
