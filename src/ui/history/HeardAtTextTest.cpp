#include "ui/history/HeardAtText.h"

#include "core/database/testing/HistoryTestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::storedDate;

TEST(HeardAtTextTest, TodayWeekdayOrDateAgainstTheReferenceDayOfTheZone) {
    const std::string english = "en_US";
    const QTimeZone berlin("Europe/Berlin");
    // Thursday, 14 March 2024, 12:00 in Berlin.
    const auto reference = storedDate("2024-03-14 11:00:00.000");
    struct Case {
        std::string heardAt;
        std::string display;
        std::string accessible;
    };
    // A no-break space before the day period.
    const std::vector<Case> cases{
        {"2024-03-14 08:05:00.000", "Today 9:05\u00A0AM", "Today 9:05\u00A0AM"},
        // 23:30 in Berlin on the evening before.
        {"2024-03-13 22:30:00.000", "Wed 11:30\u00A0PM", "Wednesday 11:30\u00A0PM"},
        // 00:30 Berlin time on the 14th is the 13th in UTC: Berlin's day counts.
        {"2024-03-13 23:30:00.000", "Today 12:30\u00A0AM", "Today 12:30\u00A0AM"},
        {"2024-03-08 10:00:00.000", "Fri 11:00\u00A0AM", "Friday 11:00\u00A0AM"},
        {"2024-03-07 10:00:00.000", "Mar 7, 2024, 11:00\u00A0AM", "March 7, 2024 at 11:00\u00A0AM"},
        // After the reference day: the full form.
        {"2024-03-15 10:00:00.000", "Mar 15, 2024, 11:00\u00A0AM", "March 15, 2024 at 11:00\u00A0AM"},
    };
    for (const auto& item : cases) {
        const auto heardAt = storedDate(item.heardAt);
        EXPECT_EQ(heardAtText(heardAt, reference, english, berlin, false).toStdString(), item.display)
            << item.heardAt;
        EXPECT_EQ(heardAtText(heardAt, reference, english, berlin, true).toStdString(), item.accessible)
            << item.heardAt;
    }
    // The locale's own clock, as in the tray.
    EXPECT_EQ(
        heardAtText(storedDate("2024-03-13 22:30:00.000"), reference, "de_DE", berlin, false).toStdString(),
        "Mi., 23:30");
}

} // namespace
} // namespace orvell
