#pragma once

#include <array>

namespace orvell {

// Which way a sort runs: forward is ascending.
enum class SortOrder { forward, reverse };

// The columns the History list can be sorted by. plays turns the list from one row per listen
// into one row per song.
enum class HistorySortColumn { title, artist, album, heardAt, plays };

inline constexpr std::array allHistorySortColumns{HistorySortColumn::title, HistorySortColumn::artist,
                                                  HistorySortColumn::album, HistorySortColumn::heardAt,
                                                  HistorySortColumn::plays};

struct HistorySort {
    HistorySortColumn column{};
    SortOrder direction{};

    friend bool operator==(const HistorySort&, const HistorySort&) = default;
};

} // namespace orvell
