/*
 * Checks the age line and the album line against their default English wording. Ages are added to
 * a fixed date, so the results do not depend on when the test runs.
 */
#include "core/widget/NowPlayingTexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

TEST(NowPlayingTextsTest, StalenessTellsHoursAndMinutesAtTheEntrysMoment) {
    struct Case {
        std::chrono::seconds age;
        const char* text;
    };
    const platform::Date heard{std::chrono::sys_days{std::chrono::year{2026} / 1 / 2}};
    // Covers the edges of the split: seconds are dropped and not rounded, a full hour has no
    // minutes part, a negative age reads as zero, and 50 hours stay hours because there is no unit
    // for days.
    for (const auto& c : std::vector<Case>{{15min, "Heard 15 min ago"},
                                           {15min + 59s, "Heard 15 min ago"},
                                           {2h + 15min, "Heard 2 hr, 15 min ago"},
                                           {4h + 15min, "Heard 4 hr, 15 min ago"},
                                           {1h, "Heard 1 hr ago"},
                                           {30s, "Heard 0 min ago"},
                                           {-5min, "Heard 0 min ago"},
                                           {50h + 1min, "Heard 50 hr, 1 min ago"}}) {
        EXPECT_EQ(NowPlayingTexts::staleness(heard, heard + c.age), c.text) << c.age.count();
    }
}

TEST(NowPlayingTextsTest, AlbumAndYear) {
    EXPECT_EQ(NowPlayingTexts::albumYear("X", 1999), "X \u00B7 1999");
    EXPECT_EQ(NowPlayingTexts::albumYear(std::nullopt, 1999), "1999");
    EXPECT_EQ(NowPlayingTexts::albumYear("X", std::nullopt), "X");
    EXPECT_EQ(NowPlayingTexts::albumYear(std::nullopt, std::nullopt), std::nullopt);
    // A five-digit year would reveal a thousands separator.
    EXPECT_EQ(NowPlayingTexts::albumYear("X", 12345), "X \u00B7 12345");
}

} // namespace
} // namespace orvell::testing
