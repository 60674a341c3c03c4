/*
 * Checks number and date formatting against exact strings, passing the locale and time zone
 * explicitly so that the results do not hang on the machine's own settings.
 */
#include "platform/l10n/DateFormatting.h"
#include "platform/l10n/NumberFormatting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform {
namespace {

TEST(LocaleFormattingTest, NumbersUseTheLocalesSeparators) {
    EXPECT_EQ(formatInteger(0, "en_US"), "0");
    EXPECT_EQ(formatInteger(1'234'567, "en_US"), "1,234,567");
    EXPECT_EQ(formatInteger(-42, "en_US"), "-42");
    EXPECT_EQ(formatInteger(1'234'567, "de_DE"), "1.234.567");
    EXPECT_EQ(formatDecimal(1234.5678, 2, "en_US"), "1,234.57");
    // The digit count is an upper limit, so a whole number shows no decimals at all.
    EXPECT_EQ(formatDecimal(2.0, 2, "en_US"), "2");
    EXPECT_EQ(formatDecimal(0.125, 1, "en_US"), "0.1");
    EXPECT_EQ(formatDecimal(1234.5678, 2, "de_DE"), "1.234,57");
}

TEST(LocaleFormattingTest, DatesAndTimesInShortAndMediumStyles) {
    using namespace std::chrono;
    // sys_days counts in UTC, so this is 15:04:05 UTC and reads as 3:04 PM in the cases with zone
    // "UTC".
    const Date date = sys_days(2024y / January / 2) + 15h + 4min + 5s;
    // A no-break space before the day period, in every font.
    EXPECT_EQ(formatDateTime(date, DateTimeStyle::mediumStyle, DateTimeStyle::shortStyle, "en_US", "UTC"),
              "Jan 2, 2024, 3:04\u00a0PM");
    EXPECT_EQ(formatDateTime(date, DateTimeStyle::shortStyle, DateTimeStyle::none, "en_US", "UTC"), "1/2/24");
    EXPECT_EQ(formatDateTime(date, DateTimeStyle::none, DateTimeStyle::mediumStyle, "en_US", "UTC"),
              "3:04:05\u00a0PM");
    // Berlin is an hour ahead of UTC in January, so 15:04 becomes 4:04 PM on the same day.
    EXPECT_EQ(
        formatDateTime(date, DateTimeStyle::shortStyle, DateTimeStyle::shortStyle, "en_US", "Europe/Berlin"),
        "1/2/24, 4:04\u00a0PM");
}

} // namespace
} // namespace platform
