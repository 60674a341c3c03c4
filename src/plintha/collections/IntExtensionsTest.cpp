/*
 * Fixes the clock and checks exact offsets from it, for zero and negative counts too.
 */
#include "plintha/collections/IntExtensions.h"

#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

using namespace std::chrono;

TEST(IntExtensionsTest, DaysAgoCountsWholeDaysOfSecondsFromNow) {
    // Clocks go forward in much of Europe on this day, yet one day back is still 86,400 seconds.
    const platform::Date now = sys_days(2024y / March / 31) + 12h;
    platform::DependencyScope scope([&](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(platform::DateGenerator::constant(now));
    });

    EXPECT_EQ(daysAgo(0), now);
    EXPECT_EQ(daysAgo(1), now - 86'400s);
    EXPECT_EQ(daysAgo(30), now - 30 * 86'400s);
    EXPECT_EQ(daysAgo(-2), now + 2 * 86'400s);
}

} // namespace
} // namespace plintha
