/*
 * Finds rows in the loaded pages and works out which table rows differ between two caches. An
 * absolute index is split into a page number and an offset, while a listen is searched for page by
 * page. Nothing here loads a page: what is not in the map is reported as absent.
 */
#include "core/features/history/HistoryPageCache.h"

#include <algorithm>

namespace orvell {

std::optional<HistoryListenRow> HistoryPageCache::row(std::int64_t index) const {
    // A page size of 0 would divide by zero in the next line.
    if (index < 0 || pageSize <= 0) return std::nullopt;
    // With 50 rows to a page, index 56 is offset 6 on page 1.
    const auto page = pages.find(index / pageSize);
    if (page == pages.end()) return std::nullopt;
    const auto offset = static_cast<std::size_t>(index % pageSize);
    if (offset >= page->second.size()) return std::nullopt;
    return page->second[offset];
}

std::optional<HistoryListenRow> HistoryPageCache::row(const platform::UUID& listenID) const {
    for (const auto& [index, rows] : pages) {
        const auto found = std::ranges::find(rows, listenID, &HistoryListenRow::id);
        if (found != rows.end()) return *found;
    }
    return std::nullopt;
}

std::optional<std::int64_t> HistoryPageCache::pageIndex(const platform::UUID& listenID) const {
    for (const auto& [index, rows] : pages) {
        if (std::ranges::find(rows, listenID, &HistoryListenRow::id) != rows.end()) return index;
    }
    return std::nullopt;
}

std::set<std::int64_t> HistoryPageCache::changedRowIndexes(const HistoryPageCache& older,
                                                           std::int64_t totalCount) const {
    std::set<std::int64_t> changed;
    if (pageSize <= 0) return changed;
    std::set<std::int64_t> indexes;
    for (const auto& [index, rows] : pages)
        indexes.insert(index);
    for (const auto& [index, rows] : older.pages)
        indexes.insert(index);
    const auto count = std::max<std::int64_t>(totalCount, 0);
    for (const auto index : indexes) {
        const auto newer = pages.find(index);
        const auto previous = older.pages.find(index);
        if (newer != pages.end() && previous != older.pages.end() && newer->second == previous->second)
            continue;
        // Page 2 of 50 with a total of 120 gives rows 100 to 119. With a total of 90 the end lies
        // before the start, and the loop adds nothing.
        const auto start = index * pageSize;
        const auto end = std::min(count, start + pageSize);
        for (auto row = start; row < end; ++row)
            changed.insert(row);
    }
    return changed;
}

} // namespace orvell
