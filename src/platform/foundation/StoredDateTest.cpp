/*
 * Checks both directions of the stored date form: the text written, the rounding, the round trip
 * and the text refused. Expected times are built by utc from calendar fields, independently of the
 * parser.
 */
#include "platform/foundation/StoredDate.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono;

// Builds a UTC time without checking the fields, so callers must pass a real calendar date.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

TEST(StoredDateTest, FormatsInUtcWithMilliseconds) {
    EXPECT_EQ(StoredDate::format(utc(2024, 3, 7, 9, 5, 4, 21)), "2024-03-07 09:05:04.021");
    EXPECT_EQ(StoredDate::format(utc(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31 23:59:59.999");
    // A default Date is the clock's epoch, the start of 1970 in UTC.
    EXPECT_EQ(StoredDate::format(Date{}), "1970-01-01 00:00:00.000");
}

TEST(StoredDateTest, DropsWhatLiesBelowTheMillisecond) {
    // 21 ms plus 999 µs is still short of 22 ms, so the text must show .021.
    EXPECT_EQ(StoredDate::format(utc(2024, 3, 7, 9, 5, 4, 21) + microseconds(999)),
              "2024-03-07 09:05:04.021");
    // Before 1970 the time still rounds toward the past, not toward the epoch.
    EXPECT_EQ(StoredDate::format(Date{} - microseconds(1)), "1969-12-31 23:59:59.999");
}

TEST(StoredDateTest, RoundTripsAtMillisecondPrecision) {
    // Includes a leap day, a time before 1970, whose count is negative, and one a second past the
    // end of signed 32-bit Unix time.
    for (const auto date : {utc(2024, 2, 29, 12, 0, 0, 1), utc(2000, 1, 1, 0, 0, 0),
                            utc(2038, 1, 19, 3, 14, 8, 647), utc(1969, 7, 20, 20, 17, 40, 500)}) {
        EXPECT_EQ(StoredDate::parse(StoredDate::format(date)), date) << StoredDate::format(date);
    }
}

TEST(StoredDateTest, ParsesTheFormWithoutMilliseconds) {
    // The shorter form reads as zero milliseconds.
    EXPECT_EQ(StoredDate::parse("2023-11-05 18:30:15"), utc(2023, 11, 5, 18, 30, 15));
}

TEST(StoredDateTest, TextOrderIsTimeOrder) {
    // One millisecond apart across a month end: "09" sorts before "10" because the month is padded
    // with a zero.
    const auto earlier = StoredDate::format(utc(2023, 9, 30, 23, 59, 59, 999));
    const auto later = StoredDate::format(utc(2023, 10, 1, 0, 0, 0, 0));
    EXPECT_LT(earlier, later);
}

TEST(StoredDateTest, RejectsOtherText) {
    // Most entries differ from a valid text in one place. The sign in "+023" keeps the length
    // right, so it is the digit check that must refuse it.
    for (const auto* text : {
             "",
             "garbage",
             "2023-11-05",
             "2023-11-05T18:30:15.000",  // ISO separator
             "2023-11-05 18:30:15.000Z", // zone suffix
             "2023-11-05 18:30:15.00",   // two-digit fraction
             "2023-11-05 18:30:15,000",
             "2023-11-05 18:30:1x",
             "2023-1-05 18:30:15.000",
             "2023-13-05 18:30:15.000", // month out of range
             "2023-02-29 18:30:15.000", // not a leap year
             "2023-04-31 18:30:15.000",
             "2023-11-05 24:00:00.000",
             "2023-11-05 18:60:00.000",
             "2023-11-05 18:30:60.000",
             "+023-11-05 18:30:15.000",
         }) {
        EXPECT_FALSE(StoredDate::parse(text)) << text;
    }
}

} // namespace
} // namespace platform
