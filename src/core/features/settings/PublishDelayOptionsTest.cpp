/*
 * Checks the singular and plural titles and the lookup by seconds, including a value outside the
 * list.
 */
#include "core/features/settings/PublishDelayOptions.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

TEST(PublishDelayOptionsTest, OneMinuteIsSingular) {
    EXPECT_EQ(publishDelayTitle(publishDelayOptions.front()), "1 minute");
    EXPECT_EQ(publishDelayTitle(publishDelayOptions.back()), "15 minutes");
}

TEST(PublishDelayOptionsTest, FindsOnlyOfferedValues) {
    EXPECT_EQ(publishDelayOption(300)->minutes, 5);
    EXPECT_EQ(publishDelayOption(900)->minutes, 15);
    // 30 lies below the smallest entry, 60, and is not rounded up to it.
    EXPECT_FALSE(publishDelayOption(30).has_value());
}

} // namespace
} // namespace orvell
