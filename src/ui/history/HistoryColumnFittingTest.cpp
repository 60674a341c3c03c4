#include "ui/history/HistoryColumnFitting.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace orvell {
namespace {

// The History table's columns as they start: two fixed symbol columns around five text columns.
std::vector<HistoryColumnWidth> historyColumns(std::vector<int> textWidths = {240, 180, 160, 170, 60}) {
    const std::vector<int> minimums{100, 80, 80, 130, 50};
    std::vector<HistoryColumnWidth> columns{{.width = 20, .minimum = 20, .maximum = 20}};
    for (std::size_t index = 0; index < textWidths.size(); ++index)
        columns.push_back({.width = textWidths[index], .minimum = minimums[index]});
    columns.push_back({.width = 20, .minimum = 20, .maximum = 20});
    return columns;
}

TEST(HistoryColumnFittingTest, FitsTheColumnsToTheContentWidth) {
    struct Case {
        std::string name;
        std::vector<HistoryColumnWidth> columns;
        int contentWidth;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        // Room of 520 above the minimums, shared by 240:180:160:170:60 of 810; the two pixels that
        // whole pixels leave go to the last text column.
        {"room above the minimums", historyColumns(), 1000, {20, 254, 195, 182, 239, 90, 20}},
        {"exactly the minimums", historyColumns(), 480, {20, 100, 80, 80, 130, 50, 20}},
        {"narrower than the minimums", historyColumns(), 300, {20, 100, 80, 80, 130, 50, 20}},
        // The user widened the title: it keeps the larger share.
        {"a widened column",
         historyColumns({600, 180, 160, 170, 60}),
         1000,
         {20, 366, 160, 151, 205, 78, 20}},
        {"a maximum caps its column",
         {{.width = 100, .minimum = 50, .maximum = 120}, {.width = 100, .minimum = 50}},
         400,
         {120, 200}},
        {"fixed columns only", {{.width = 20, .minimum = 20, .maximum = 20}}, 500, {20}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(fittedHistoryColumnWidths(entry.columns, entry.contentWidth), entry.expected);
    }
}

TEST(HistoryColumnFittingTest, TheFittedColumnsFillTheWidthExactlyWheneverThereIsRoom) {
    for (int contentWidth = 481; contentWidth < 3000; contentWidth += 37) {
        const auto widths = fittedHistoryColumnWidths(historyColumns({311, 97, 250, 131, 55}), contentWidth);
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), contentWidth) << contentWidth;
    }
}

} // namespace
} // namespace orvell
