/*
 * Runs the preferences on in-memory settings, first through their own setters and then over
 * entries written directly under the stored keys, which also pins the key names. The size names
 * are checked at the end.
 */
#include "core/widget/WidgetPreferences.h"

#include <gtest/gtest.h>

#include <string>

namespace orvell::testing {
namespace {

TEST(WidgetPreferencesTest, TheCommandLineWinsOverTheRememberedSize) {
    WidgetPreferences preferences(platform::UserDefaults::inMemory());
    EXPECT_EQ(preferences.familyToShow(std::nullopt), WidgetFamily::small);
    preferences.setFamily(WidgetFamily::medium);
    EXPECT_EQ(preferences.familyToShow(std::nullopt), WidgetFamily::medium);
    // The remembered size is still medium here, so small can only come from the argument.
    EXPECT_EQ(preferences.familyToShow(WidgetFamily::small), WidgetFamily::small);
}

TEST(WidgetPreferencesTest, AnUnknownStoredSizeIsForgottenAndThePlaceKeptWhole) {
    const auto defaults = platform::UserDefaults::inMemory();
    // Neither entry could come from the setters: "large" is no size, and an x is stored without
    // its y.
    defaults->set("nowPlayingWidgetFamily", std::string("large"));
    defaults->set("nowPlayingWidgetX", std::int64_t{40});
    WidgetPreferences preferences(defaults);
    EXPECT_EQ(preferences.family(), std::nullopt);
    EXPECT_EQ(preferences.position(), std::nullopt) << "half a position is no position";
    // The negative x must survive, so no coordinate may double as a mark for "not set".
    preferences.setPosition({-20, 300});
    EXPECT_EQ(preferences.position(), (WidgetPreferences::Position{-20, 300}));
}

TEST(WidgetFamilyTest, RawValues) {
    for (const auto family : {WidgetFamily::small, WidgetFamily::medium}) {
        EXPECT_EQ(widgetFamily(rawValue(family)), family);
    }
    EXPECT_EQ(widgetFamily("Medium"), std::nullopt);
}

} // namespace
} // namespace orvell::testing
