/*
 * Checks the lookups of HistoryPageCache and its comparison of two caches, using tables of cases.
 * The helpers number the listens so that a listen's number equals its row index, which makes a
 * wrong row easy to spot. Expected changes are written as half-open ranges of row indexes.
 */
#include "core/features/history/HistoryPageCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace orvell {
namespace {

platform::UUID listen(std::uint8_t number) {
    platform::UUID::Bytes bytes{};
    bytes.back() = number;
    return platform::UUID(bytes);
}

// Listens numbered upwards from first; the numbers must stay below 256 to remain distinct.
std::vector<HistoryListenRow> rows(std::uint8_t first, int count) {
    std::vector<HistoryListenRow> result;
    for (int index = 0; index < count; ++index)
        result.push_back({.id = listen(static_cast<std::uint8_t>(first + index))});
    return result;
}

std::set<std::int64_t> range(std::int64_t begin, std::int64_t end) {
    std::set<std::int64_t> indexes;
    for (auto index = begin; index < end; ++index)
        indexes.insert(index);
    return indexes;
}

TEST(HistoryPageCacheTest, RowsAreFoundByIndexOnlyOnLoadedPages) {
    const HistoryPageCache cache{.pageSize = 50, .pages = {{0, rows(0, 50)}, {1, rows(50, 7)}}};
    // Page 1 holds only 7 rows, so 56 is the last index found and 57 lies past its rows. Index 150
    // would be on page 3, which is not loaded.
    const std::vector<std::pair<std::int64_t, std::optional<std::uint8_t>>> cases{
        {-1, std::nullopt}, {0, 0}, {49, 49}, {50, 50}, {56, 56}, {57, std::nullopt}, {150, std::nullopt}};
    for (const auto& [index, expected] : cases) {
        const auto found = cache.row(index);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt,
                  expected ? std::optional(listen(*expected)) : std::nullopt)
            << "row " << index;
    }
    EXPECT_EQ(HistoryPageCache{.pageSize = 0}.row(0), std::nullopt);
    EXPECT_EQ(cache.pageIndex(listen(55)), 1);
    EXPECT_EQ(cache.pageIndex(listen(99)), std::nullopt);
    EXPECT_EQ(cache.row(listen(3))->id, listen(3));
}

TEST(HistoryPageCacheTest, ChangedRowsAreThoseOfPagesThatDifferCutAtTheRowCount) {
    const HistoryPageCache older{.pageSize = 50, .pages = {{0, rows(0, 50)}, {1, rows(50, 50)}}};
    auto changedRow = older;
    // A single differing row, index 53, marks its whole page: rows 50 to 99.
    changedRow.pages[1][3].isLiked = true;
    auto withPage2 = older;
    withPage2.pages[2] = rows(100, 20);
    auto withoutPage0 = older;
    withoutPage0.pages.erase(0);
    // With a total of 90, the added page 2 starts at row 100, past the end, and gives nothing. A
    // negative total counts as 0.
    const struct {
        HistoryPageCache newer;
        std::int64_t totalCount;
        std::set<std::int64_t> expected;
    } cases[]{
        {older, 120, {}},
        {changedRow, 120, range(50, 100)},
        {withPage2, 120, range(100, 120)},
        {withPage2, 90, {}},
        {withoutPage0, 120, range(0, 50)},
        {withoutPage0, -5, {}},
        {HistoryPageCache{.pageSize = 0}, 120, {}},
    };
    for (const auto& [newer, totalCount, expected] : cases)
        EXPECT_EQ(newer.changedRowIndexes(older, totalCount), expected) << "total " << totalCount;
}

} // namespace
} // namespace orvell
