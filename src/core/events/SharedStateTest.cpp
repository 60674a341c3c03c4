/*
 * Checks two small states kept as raw text: the label verbosities in user defaults and the
 * selected Settings tab in the shared values. The first uses in-memory defaults of its own, the
 * second a store that outlives the test and so has to be tidied by hand.
 */
#include "core/events/RecognitionLabelVerbosity.h"
#include "core/events/SettingsTabID.h"
#include "platform/dependencies/DependencyValues.h"

#include "platform/defaults/SharedValuesKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell {
namespace {

TEST(RecognitionLabelVerbosityTest, FreshInstallationAndStoredValues) {
    const auto defaults = platform::UserDefaults::inMemory();
    EXPECT_EQ(RecognitionLabelVerbositySettings::autoLoop(*defaults), RecognitionLabelVerbosity::off);
    EXPECT_EQ(RecognitionLabelVerbositySettings::oneShot(*defaults), RecognitionLabelVerbosity::shorthand);

    defaults->set(RecognitionLabelVerbositySettings::autoLoopKey, std::string("full"));
    // The capital letter makes this no raw value, so one-shot reads as its default `shorthand`
    // while the exact "full" above is accepted.
    defaults->set(RecognitionLabelVerbositySettings::oneShotKey, std::string("Full"));
    EXPECT_EQ(RecognitionLabelVerbositySettings::autoLoop(*defaults), RecognitionLabelVerbosity::full);
    EXPECT_EQ(RecognitionLabelVerbositySettings::oneShot(*defaults), RecognitionLabelVerbosity::shorthand);

    // A bool replaces the text "full"; it has no string value, so the default `off` returns.
    defaults->set(RecognitionLabelVerbositySettings::autoLoopKey, true);
    EXPECT_EQ(RecognitionLabelVerbositySettings::autoLoop(*defaults), RecognitionLabelVerbosity::off);
}

TEST(SettingsTabIDTest, CasesInOrderAndTheSelectedTab) {
    const auto tabs = allCases<SettingsTabID>();
    // The order of the cases is part of the check, not only their presence.
    EXPECT_EQ(std::vector(tabs.begin(), tabs.end()),
              (std::vector{SettingsTabID::settings, SettingsTabID::permissions, SettingsTabID::about}));
    EXPECT_EQ(fromRawValue<SettingsTabID>("general"), std::nullopt);

    // Clears what an earlier test in this process may have set, or the default could not be seen.
    platform::dependency<platform::SharedValuesKey>()->remove(SelectedSettingsTab::key);
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::settings);
    SelectedSettingsTab::set(SettingsTabID::permissions);
    EXPECT_EQ(platform::dependency<platform::SharedValuesKey>()->stringValue(SelectedSettingsTab::key),
              "permissions");
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
    // Leaves the shared store without a selection for the tests that follow.
    platform::dependency<platform::SharedValuesKey>()->remove(SelectedSettingsTab::key);
}

} // namespace
} // namespace orvell
