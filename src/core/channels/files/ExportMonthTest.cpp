/*
 * Pins how ExportMonth maps moments to months and back. The expected borders are written as UTC
 * instants, while the months themselves follow the process-wide ICU default zone. A test whose
 * result depends on the zone therefore sets it before calling ExportMonth, and the fixture puts
 * the former zone back afterwards.
 */
#include "core/channels/files/ExportMonth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>

namespace orvell {
namespace {

using namespace std::chrono;

platform::Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute);
}

class ExportMonthTest : public ::testing::Test {
protected:
    ExportMonthTest() : previousZone_(icu::TimeZone::createDefault()) {}
    // setDefault copies the zone it is given, so the unique_ptr still owns its own. Without this
    // step a zone set by one test would carry over into later tests of the same process.
    ~ExportMonthTest() override { icu::TimeZone::setDefault(*previousZone_); }

    static void useZone(const char16_t* zone) {
        // adoptDefault takes ownership of the new zone, so nothing here may delete it. ICU answers
        // an unknown name with a zone that behaves like GMT, not with null, so a misspelt name
        // shows only through wrong results.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone)));
    }

private:
    std::unique_ptr<icu::TimeZone> previousZone_;
};

TEST_F(ExportMonthTest, NamesTheMonthOfTheDateInTheCurrentTimeZone) {
    // 22:30 UTC on 31 March is already April in Berlin (UTC+2 in summer time).
    const auto lateOnTheLastDay = utc(2025, 3, 31, 22, 30);
    useZone(u"UTC");
    EXPECT_EQ(ExportMonth::monthString(lateOnTheLastDay), "2025-03");
    useZone(u"Europe/Berlin");
    EXPECT_EQ(ExportMonth::monthString(lateOnTheLastDay), "2025-04");
    useZone(u"America/New_York");
    // New York is at UTC-5 in January: 03:00 UTC on 1 January is 22:00 on 31 December, so the year
    // changes along with the month.
    EXPECT_EQ(ExportMonth::monthString(utc(2025, 1, 1, 3)), "2024-12");
}

TEST_F(ExportMonthTest, AMonthRunsFromItsFirstLocalMidnightToTheNext) {
    useZone(u"Europe/Berlin");
    const auto march = ExportMonth::parse("2025-03");
    ASSERT_TRUE(march);
    // Berlin is at UTC+1 in winter, so 1 March 00:00 there is 23:00 UTC on 28 February.
    EXPECT_EQ(march->start, utc(2025, 2, 28, 23));
    // Summer time began on 30 March, so April starts at 22:00 UTC.
    EXPECT_EQ(march->end, utc(2025, 3, 31, 22));

    const auto december = ExportMonth::parse("2024-12");
    ASSERT_TRUE(december);
    EXPECT_EQ(december->end, utc(2024, 12, 31, 23));
    EXPECT_EQ(ExportMonth::monthString(december->start), "2024-12");
    // The end is exclusive: one millisecond before it is still December, the end itself is the
    // first moment of January.
    EXPECT_EQ(ExportMonth::monthString(december->end - milliseconds(1)), "2024-12");
    EXPECT_EQ(ExportMonth::monthString(december->end), "2025-01");
}

TEST_F(ExportMonthTest, RefusesTextThatNamesNoMonth) {
    // Several of these have the right length of seven characters, such as "+025-03" and "2025-0x",
    // so a length check or a lenient number parser alone would let them through.
    for (const std::string text : {"", "March 2025", "2025-3", "2025-13", "2025-00", "2025/03", "+025-03",
                                   "2025-03 ", " 2025-03", "2025-0x"}) {
        EXPECT_FALSE(ExportMonth::parse(text)) << text;
    }
}

TEST_F(ExportMonthTest, ListsEachMonthOnceInAscendingOrder) {
    useZone(u"UTC");
    // The input is out of order and holds two dates in March, so both the sorting and the merging
    // are put to the test.
    EXPECT_THAT(ExportMonth::monthStrings(
                    {utc(2025, 3, 2, 1), utc(2024, 11, 5, 0), utc(2025, 3, 20, 9), utc(2025, 1, 1, 0)}),
                ::testing::ElementsAre("2024-11", "2025-01", "2025-03"));
    EXPECT_TRUE(ExportMonth::monthStrings({}).empty());
}

} // namespace
} // namespace orvell
