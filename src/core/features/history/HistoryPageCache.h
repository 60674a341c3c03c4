#pragma once

#include "core/database/HistoryListenRow.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orvell {

// The History list's loaded pages: page p holds the rows p × pageSize up to (p + 1) × pageSize − 1
// of the query's list (the last page may be shorter); any set of pages may be loaded.
struct HistoryPageCache {
    std::int64_t pageSize = 50;
    std::map<std::int64_t, std::vector<HistoryListenRow>> pages{};

    // The row at an absolute index; nullopt for a negative index, a page size of 0 or less, a page
    // not loaded or an offset past its rows.
    std::optional<HistoryListenRow> row(std::int64_t index) const;
    // The first loaded row of the listen, searching the pages in order.
    std::optional<HistoryListenRow> row(const platform::UUID& listenID) const;
    // A loaded page that holds the listen.
    std::optional<std::int64_t> pageIndex(const platform::UUID& listenID) const;
    // The rows a table showing `older` must reload to show this cache, of a list of `totalCount`
    // rows: every row of each page that is loaded on one side only or differs; none past the end.
    std::set<std::int64_t> changedRowIndexes(const HistoryPageCache& older, std::int64_t totalCount) const;

    friend bool operator==(const HistoryPageCache&, const HistoryPageCache&) = default;
};

} // namespace orvell
