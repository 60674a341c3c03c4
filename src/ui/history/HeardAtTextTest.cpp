#include "ui/history/HeardAtText.h"

#include "core/database/testing/HistoryTestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::storedDate;

TEST(HeardAtTextTest, TodayWeekdayOrDateAgainstTheReferenceDayOfTheZone) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone berlin("Europe/Berlin");
    // Thursday, 14 March 2024, 12:00 in Berlin.
    const auto reference = storedDate("2024-03-14 11:00:00.000");
    struct Case {
        std::string heardAt;
        QString display;
        QString accessible;
    };
    const std::vector<Case> cases{
        {"2024-03-14 08:05:00.000", "Today 9:05 AM", "Today 9:05 AM"},
        // 23:30 in Berlin on the evening before.
        {"2024-03-13 22:30:00.000", "Wed 11:30 PM", "Wednesday 11:30 PM"},
        // 00:30 Berlin time on the 14th is the 13th in UTC: Berlin's day counts.
        {"2024-03-13 23:30:00.000", "Today 12:30 AM", "Today 12:30 AM"},
        {"2024-03-08 10:00:00.000", "Fri 11:00 AM", "Friday 11:00 AM"},
        {"2024-03-07 10:00:00.000", "3/7/24 11:00 AM", "Thursday, March 7, 2024 11:00 AM"},
        // After the reference day: the full form.
        {"2024-03-15 10:00:00.000", "3/15/24 11:00 AM", "Friday, March 15, 2024 11:00 AM"},
    };
    for (const auto& item : cases) {
        const auto heardAt = storedDate(item.heardAt);
        EXPECT_EQ(heardAtText(heardAt, reference, english, berlin, false), item.display) << item.heardAt;
        EXPECT_EQ(heardAtText(heardAt, reference, english, berlin, true), item.accessible) << item.heardAt;
    }
}

} // namespace
} // namespace orvell
