/*
 * Checks how settings read, fall back and write, each test on its own in-memory defaults so that
 * no stored value of the user or of another test plays in. Values are also set under the literal
 * key, past the setting's own type, to stand for a change made from outside.
 */
#include "core/events/SettingsKeys.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvell {
namespace {

TEST(SettingsKeysTest, AbsentOrWronglyTypedValuesReadAsTheDefault) {
    const auto defaults = platform::UserDefaults::inMemory();
    EXPECT_TRUE(SettingsKeys::showHints.read(*defaults));
    EXPECT_EQ(SettingsKeys::publishDelay.read(*defaults), 300);
    EXPECT_EQ(SettingsKeys::oneShotLabelVerbosity.read(*defaults), "shorthand");

    // An integer is not the Double the key holds.
    defaults->set("publishDelay", 60);
    // Text is not a bool, so the default `true` holds although the text says no.
    defaults->set("showHints", "no");
    EXPECT_EQ(SettingsKeys::publishDelay.read(*defaults), 300);
    EXPECT_TRUE(SettingsKeys::showHints.read(*defaults));
}

TEST(SettingsKeysTest, APublishDelayThatWouldHoldEveryListenBackCountsAsTheDefault) {
    const auto defaults = platform::UserDefaults::inMemory();
    // The edge is zero: 0 is kept and means no wait, while -0.001 already falls back to 300.
    const struct {
        double stored;
        double inForce;
    } cases[] = {{0, 0},
                 {60, 60},
                 {900, 900},
                 {-1, 300},
                 {-0.001, 300},
                 {std::numeric_limits<double>::quiet_NaN(), 300},
                 {std::numeric_limits<double>::infinity(), 300},
                 {-std::numeric_limits<double>::infinity(), 300}};
    for (const auto& step : cases) {
        // Names the stored delay when a case fails, as they all share one expectation.
        SCOPED_TRACE(step.stored);
        defaults->set("publishDelay", step.stored);
        EXPECT_EQ(SettingsKeys::publishDelaySeconds(*defaults), step.inForce);
    }
    // With the key gone, the default comes from the read itself and then passes the check.
    defaults->remove("publishDelay");
    EXPECT_EQ(SettingsKeys::publishDelaySeconds(*defaults), 300);
}

TEST(SettingsKeysTest, WritesTheStoredType) {
    const auto defaults = platform::UserDefaults::inMemory();
    SettingsKeys::publishDelay.write(*defaults, 60.0);
    EXPECT_EQ(defaults->doubleValue("publishDelay"), 60.0);
    SettingsKeys::notificationClickAction.write(*defaults, "spotify");
    EXPECT_EQ(SettingsKeys::notificationClickAction.read(*defaults), "spotify");
    // Writing nothing must remove the key, not leave an empty string, which would read back as a
    // value.
    SettingsKeys::notificationClickAction.write(*defaults, std::nullopt);
    EXPECT_FALSE(defaults->contains("notificationClickAction"));
}

} // namespace
} // namespace orvell
