/*
 * Pins the exact English summary for four sets of counters, covering the singular, plural and zero
 * forms and the failure sentence, which appears only in the two cases with failed items.
 */
#include "core/features/history/ShazamImportSummaryText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

TEST(ShazamImportSummaryTextTest, CountsAgreeWithTheirNounsAndFailedEntriesAreNamed) {
    using Summary = ShazamImportClient::ImportSummary;
    // Counters left out of an initialiser keep their defaults and are expected to read as 0.
    // totalSeen is set but does not appear in the text.
    const std::vector<std::pair<Summary, std::string>> cases{
        {{.totalSeen = 1, .tracksAdded = 1, .listensAdded = 1},
         "Imported 1 listen (1 new track). Skipped 0 duplicates."},
        {{.totalSeen = 13, .tracksAdded = 3, .listensAdded = 12, .skippedDuplicates = 1},
         "Imported 12 listens (3 new tracks). Skipped 1 duplicate."},
        {{.totalSeen = 5, .tracksAdded = 2, .listensAdded = 2, .skippedDuplicates = 1, .failedItems = 2},
         "Imported 2 listens (2 new tracks). Skipped 1 duplicate. 2 entries could not be imported."},
        {{.totalSeen = 1, .failedItems = 1},
         "Imported 0 listens (0 new tracks). Skipped 0 duplicates. 1 entry could not be imported."},
    };
    for (const auto& [summary, text] : cases)
        EXPECT_EQ(shazamImportSummaryText(summary), text);
}

} // namespace
} // namespace orvell
