/*
 * Checks the value types behind the History list: equality of queries and rows, raw values and
 * titles of the source filter, the date ranges of the time windows, and the folding of imported
 * listens into local ones. Ranges and folding are table-driven: a loop runs the cases under a
 * trace, so a failure names its case. Small helpers build the rows and the calendar, and times are
 * written as text that storedDate turns into dates. The tests share no state.
 */
#include "core/database/HistoryListenRow.h"
#include "core/database/HistoryQuery.h"
#include "core/database/HistorySourceFilter.h"
#include "core/database/HistoryTimeWindow.h"
#include "core/database/testing/HistoryTestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::storedDate;

// Only the last byte varies, so different numbers give different UUIDs and equal numbers equal
// ones.
platform::UUID numbered(std::uint8_t number) {
    platform::UUID::Bytes bytes{};
    bytes.back() = number;
    return platform::UUID(bytes);
}

TEST(HistoryQueryTest, EqualityIgnoresTheOrderOfInstancesButNotTheCaseOfTheSearch) {
    // notScrobbledTo is a std::set, so both initialisers end up in the same sorted order; a
    // sequence container would make the first comparison fail.
    HistoryQuery first{.searchText = "Halo", .notScrobbledTo = {{"lastfm"}, {"bluesky"}}};
    HistoryQuery second{.searchText = "Halo", .notScrobbledTo = {{"bluesky"}, {"lastfm"}}};
    EXPECT_EQ(first, second);
    // The search text is compared exactly as typed, so the two queries differ even where folding
    // would make them find the same listens.
    second.searchText = "halo";
    EXPECT_NE(first, second);
}

TEST(HistorySourceFilterTest, RawValuesAreExactAndTitlesHaveTheirEnglishDefaults) {
    EXPECT_EQ(fromRawValue<HistorySourceFilter>("localOnly"), HistorySourceFilter::localOnly);
    // One capital letter is enough for nullopt: the lookup is case-sensitive.
    EXPECT_EQ(fromRawValue<HistorySourceFilter>("LocalOnly"), std::nullopt);
    EXPECT_EQ(rawValue(HistorySourceFilter::shazamOnly), "shazamOnly");
    // Array equality compares position by position, so this fixes the order of the cases as well
    // as their number.
    const std::array expected{HistorySourceFilter::all, HistorySourceFilter::localOnly,
                              HistorySourceFilter::shazamOnly};
    EXPECT_EQ(allCases<HistorySourceFilter>(), expected);
    EXPECT_EQ(localizedTitle(HistorySourceFilter::all), "Orvell + Shazam");
    EXPECT_EQ(localizedTitle(HistorySourceFilter::localOnly), "Orvell only");
    EXPECT_EQ(localizedTitle(HistorySourceFilter::shazamOnly), "Shazam only");
}

TEST(HistoryListenRowTest, RowsThatDifferOnlyInFoldedSourcesAreUnequal) {
    const HistoryListenRow row{
        .id = numbered(1), .trackID = numbered(2), .title = "Halo", .artist = "Beyoncé"};
    auto collapsed = row;
    collapsed.collapsedSources.insert(ListenSource::shazamLibraryImport);
    EXPECT_NE(row, collapsed);
    // Equal rows must hash alike, which a copy shows. Nothing is asked of the collapsed row's
    // hash, since unequal rows may collide.
    EXPECT_EQ(std::hash<HistoryListenRow>{}(row), std::hash<HistoryListenRow>{}(HistoryListenRow(row)));
}

// Berlin, in a locale whose weeks begin on Sunday, so that the Monday rule shows.
std::unique_ptr<icu::Calendar> berlinCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone that createTimeZone allocates, so nothing here deletes it. ICU
    // answers an unknown zone ID with a zone that behaves as GMT, so missing zone data would show
    // as shifted ranges, not as a failed status.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("Europe/Berlin"),
                                                             icu::Locale("en_US"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

struct DateRangeCase {
    std::string now;
    HistoryTimeWindow window;
    std::string start;
    std::string end;
};

// The thisMonth case has the offset change inside its range: 1 March begins at 23:00 UTC the
// evening before, but 1 April at 22:00 UTC. The cases at 23:30 UTC on 31 December show that day,
// week, month and year are taken in Berlin time.
TEST(HistoryTimeWindowTest, RangesBeginAtTheStartOfTheirFirstDayWithWeeksFromMonday) {
    // Times in UTC; Berlin is one hour ahead in winter and two from 31 March 2024.
    const std::vector<DateRangeCase> cases{
        // Sunday 17 March 2024, 12:00 in Berlin.
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::today, "2024-03-16 23:00:00.000",
         "2024-03-17 23:00:00.000"},
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::thisWeek, "2024-03-10 23:00:00.000",
         "2024-03-17 23:00:00.000"},
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::lastWeek, "2024-03-03 23:00:00.000",
         "2024-03-10 23:00:00.000"},
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::thisMonth, "2024-02-29 23:00:00.000",
         "2024-03-31 22:00:00.000"},
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::lastMonth, "2024-01-31 23:00:00.000",
         "2024-02-29 23:00:00.000"},
        {"2024-03-17 11:00:00.000", HistoryTimeWindow::thisYear, "2023-12-31 23:00:00.000",
         "2024-12-31 23:00:00.000"},
        // Just after midnight on Monday 1 January 2024 in Berlin, still 2023 in UTC.
        {"2023-12-31 23:30:00.000", HistoryTimeWindow::today, "2023-12-31 23:00:00.000",
         "2024-01-01 23:00:00.000"},
        {"2023-12-31 23:30:00.000", HistoryTimeWindow::thisWeek, "2023-12-31 23:00:00.000",
         "2024-01-07 23:00:00.000"},
        {"2023-12-31 23:30:00.000", HistoryTimeWindow::lastWeek, "2023-12-24 23:00:00.000",
         "2023-12-31 23:00:00.000"},
        {"2023-12-31 23:30:00.000", HistoryTimeWindow::lastMonth, "2023-11-30 23:00:00.000",
         "2023-12-31 23:00:00.000"},
        {"2023-12-31 23:30:00.000", HistoryTimeWindow::thisYear, "2023-12-31 23:00:00.000",
         "2024-12-31 23:00:00.000"},
        // The day the clocks go forward is 23 hours long.
        {"2024-03-31 10:00:00.000", HistoryTimeWindow::today, "2024-03-30 23:00:00.000",
         "2024-03-31 22:00:00.000"},
    };
    const auto calendar = berlinCalendar();
    for (const auto& testCase : cases) {
        // Several cases share the same now, so the window's raw value is needed to tell them
        // apart.
        SCOPED_TRACE(testCase.now + " " + std::string(rawValue(testCase.window)));
        const auto range = dateRange(testCase.window, storedDate(testCase.now), *calendar);
        // Fatal, because the next lines dereference the range; it ends the whole test, not just
        // this case.
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->start, storedDate(testCase.start));
        EXPECT_EQ(range->end, storedDate(testCase.end));
    }
    EXPECT_EQ(dateRange(HistoryTimeWindow::allTime, storedDate("2024-03-17 11:00:00.000"), *calendar),
              std::nullopt);
    // The calendar passed in must still begin its weeks on Sunday after all these calls: dateRange
    // sets Monday on its clone only.
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(calendar->getFirstDayOfWeek(status), UCAL_SUNDAY);
}

// An index in gaining has an effect only if it is in kept too, as the loop consults gaining just
// for kept rows.
struct CollapseCase {
    std::string name;
    std::vector<HistoryListenRow> rows;
    // Indices of the input rows that remain.
    std::vector<std::size_t> kept;
    // Indices of the input rows that gain the imported source.
    std::vector<std::size_t> gaining;
};

HistoryListenRow listed(std::uint8_t id, std::uint8_t track, std::string_view heardAt, ListenSource source,
                        std::optional<double> duration = std::nullopt) {
    // Title and artist keep their defaults, as folding goes by track, time, source and duration.
    return {.id = numbered(id),
            .trackID = numbered(track),
            .heardAt = storedDate(heardAt),
            .source = source,
            .duration = duration};
}

TEST(CollapseShazamDuplicatesTest, FoldsEachImportIntoTheNearestLocalListenOfItsTrack) {
    constexpr auto local = ListenSource::localRecognition;
    constexpr auto imported = ListenSource::shazamLibraryImport;
    // The window is inclusive: 60.000 s folds, 60.001 s does not. A duration replaces the 60
    // seconds in both directions: 200 s admits an import 180 s away, 20 s refuses one 30 s away.
    // In the nearest case the import lies 30 s and 20 s from the local rows, so the second gains
    // it. In the tie both are 10 s away, and the first in the list wins although it is the later
    // in time.
    const std::vector<CollapseCase> cases{
        {"only local rows",
         {listed(1, 1, "2024-01-01 10:00:00.000", local), listed(2, 1, "2024-01-01 10:00:10.000", local)},
         {0, 1},
         {}},
        {"only imported rows",
         {listed(1, 1, "2024-01-01 10:00:00.000", imported),
          listed(2, 1, "2024-01-01 10:00:10.000", imported)},
         {0, 1},
         {}},
        {"within 60 s without a duration",
         {listed(1, 1, "2024-01-01 10:00:00.000", local), listed(2, 1, "2024-01-01 10:01:00.000", imported)},
         {0},
         {0}},
        {"beyond 60 s without a duration",
         {listed(1, 1, "2024-01-01 10:00:00.000", local), listed(2, 1, "2024-01-01 10:01:00.001", imported)},
         {0, 1},
         {}},
        {"within the track's duration",
         {listed(1, 1, "2024-01-01 10:00:00.000", local, 200),
          listed(2, 1, "2024-01-01 10:03:00.000", imported, 200)},
         {0},
         {0}},
        {"beyond a short duration",
         {listed(1, 1, "2024-01-01 10:00:00.000", local, 20),
          listed(2, 1, "2024-01-01 10:00:30.000", imported, 20)},
         {0, 1},
         {}},
        {"another track",
         {listed(1, 1, "2024-01-01 10:00:00.000", local), listed(2, 2, "2024-01-01 10:00:00.000", imported)},
         {0, 1},
         {}},
        {"the nearest local listen wins",
         {listed(1, 1, "2024-01-01 10:00:00.000", local), listed(2, 1, "2024-01-01 10:00:50.000", local),
          listed(3, 1, "2024-01-01 10:00:30.000", imported)},
         {0, 1},
         {1}},
        {"of equally near listens the first in the list wins",
         {listed(1, 1, "2024-01-01 10:00:40.000", local), listed(2, 1, "2024-01-01 10:00:20.000", local),
          listed(3, 1, "2024-01-01 10:00:30.000", imported)},
         {0, 1},
         {0}},
        {"several imports fold into one listen",
         {listed(1, 1, "2024-01-01 10:00:30.000", imported), listed(2, 1, "2024-01-01 10:00:00.000", local),
          listed(3, 1, "2024-01-01 09:59:40.000", imported), listed(4, 2, "2024-01-01 10:00:00.000", local)},
         {1, 3},
         {1}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<HistoryListenRow> expected;
        // Expected rows are copies of the input in the order of kept, so a changed field, a lost
        // row or another order fails the comparison.
        for (const auto index : testCase.kept) {
            auto row = testCase.rows[index];
            if (std::ranges::find(testCase.gaining, index) != testCase.gaining.end())
                row.collapsedSources.insert(ListenSource::shazamLibraryImport);
            expected.push_back(row);
        }
        EXPECT_EQ(collapseShazamDuplicates(testCase.rows), expected);
    }
}

// Row equality cannot tell here (a NaN is unequal to itself), so the rows are named by id.
TEST(CollapseShazamDuplicatesTest, ALocalDurationThatIsNotANumberAbsorbsNoImport) {
    // The first import is at the very instant of the local row, so only the NaN can keep them
    // apart: 0 <= NaN is false. A test written the other way round, skipping when distance >
    // duration, would let even the import from 2025 fold.
    const auto rows = collapseShazamDuplicates(
        {listed(1, 1, "2024-01-01 10:00:00.000", ListenSource::localRecognition, std::nan("")),
         listed(2, 1, "2024-01-01 10:00:00.000", ListenSource::shazamLibraryImport),
         listed(3, 1, "2025-06-01 10:00:00.000", ListenSource::shazamLibraryImport)});
    // Fatal, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].id, numbered(1));
    EXPECT_TRUE(rows[0].collapsedSources.empty());
    EXPECT_EQ(rows[1].id, numbered(2));
    EXPECT_EQ(rows[2].id, numbered(3));
}

TEST(CollapseShazamDuplicatesTest, KeepsSourcesALocalRowAlreadyHad) {
    auto local = listed(1, 1, "2024-01-01 10:00:00.000", ListenSource::localRecognition);
    // An unusual source to have folded in, chosen to differ from the one the import adds, so that
    // replacing the set instead of inserting into it would show.
    local.collapsedSources.insert(ListenSource::localRecognition);
    const auto rows = collapseShazamDuplicates(
        {local, listed(2, 1, "2024-01-01 10:00:05.000", ListenSource::shazamLibraryImport)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].collapsedSources,
              (std::set{ListenSource::localRecognition, ListenSource::shazamLibraryImport}));
}

} // namespace
} // namespace orvell
