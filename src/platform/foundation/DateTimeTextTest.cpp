/*
 * Checks the date and time parser against accepted forms, malformed text and the edges of the
 * range a Date can hold.
 */
#include "platform/foundation/DateTimeText.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono;

TEST(DateTimeTextTest, ReadsTheFieldsWithTheGivenSeparatorAndIgnoresTheRest) {
    const Date expected = sys_days(2024y / 2 / 29) + 23h + 59min + 58s;
    EXPECT_EQ(parseDateTimePrefix("2024-02-29T23:59:58.123456Z", 'T'), expected);
    EXPECT_EQ(parseDateTimePrefix("2024-02-29 23:59:58", ' '), expected);
}

TEST(DateTimeTextTest, RejectsWrongSeparatorsShortTextAndFieldsOutOfRange) {
    // Each text breaks one rule: 2023 has no 29 February, hour 24 and second 60 are refused, and
    // the last three are well-formed times too far from 1970 for 64-bit nanoseconds.
    for (const auto* text :
         {"2024-02-29 23:59:58", "2024-02-29T23:59:5", "2024/02/29T23:59:58", "2023-02-29T23:59:58",
          "2024-00-10T00:00:00", "2024-01-10T24:00:00", "2024-01-10T00:60:00", "2024-01-10T00:00:60",
          "2024-01-1xT00:00:00", "0846-11-14T22:13:20", "1677-09-21T00:12:43", "2262-04-11T23:47:17"}) {
        EXPECT_FALSE(parseDateTimePrefix(text, 'T')) << text;
    }
}

TEST(DateTimeTextTest, ReadsTheFirstAndLastYearsADateHolds) {
    // The first and last whole years within that range.
    EXPECT_EQ(parseDateTimePrefix("1678-01-01T00:00:00", 'T'), Date(sys_days(1678y / 1 / 1)));
    EXPECT_EQ(parseDateTimePrefix("2261-12-31T23:59:59", 'T'),
              Date(sys_days(2261y / 12 / 31) + 23h + 59min + 59s));
}

} // namespace
} // namespace platform
