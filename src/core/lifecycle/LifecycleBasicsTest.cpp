#include "core/lifecycle/DockIcon.h"
#include "core/lifecycle/ErrorTrackingSettings.h"
#include "core/lifecycle/LogText.h"
#include "core/lifecycle/ShazamMirrorToggleObserver.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "plintha/appdetails/AppDetails.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

TEST(DockIconTest, FollowsTheLastCallAndRepeatsChangeNothing) {
    DockIcon::show();
    DockIcon::show();
    EXPECT_TRUE(DockIcon::isEnabled());
    DockIcon::hide();
    DockIcon::hide();
    EXPECT_FALSE(DockIcon::isEnabled());
}

TEST(LogTextTest, EscapesWhatCouldForgeLinesOrSteerATerminal) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ABC-123", "ABC-123"},
        {"x\nTrack not found for ID: y", "x\\nTrack not found for ID: y"},
        {"a\r\tb", "a\\r\\tb"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J"},
        {"back\\slash", "back\\\\slash"},
        {"Beyoncé ✓", "Beyoncé ✓"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(escapedForLog(text), expected) << text;
}

TEST(ErrorTrackingSettingsTest, TheNameIsUsedExactlyAndVersionGoesToTheRelease) {
    const auto defaults = platform::UserDefaults::inMemory();
    EXPECT_EQ(ErrorTrackingSettings::dsn(*defaults), "");

    const std::string dsn = "https://0123456789abcdef0123456789abcdef@errors.example.org/4242";
    defaults->set(ErrorTrackingSettings::dsnKey, dsn);
    const auto options = ErrorTrackingSettings::options(*defaults);
    EXPECT_EQ(options.dsn, dsn);
    EXPECT_EQ(options.release, plintha::AppDetails::versionWithBuild() + " Linux");
    EXPECT_EQ(options.environment, "Production");
}

TEST(ShazamMirrorToggleObserverTest, CallsWithTheCurrentValueAfterLaterChangesOnly) {
    const auto defaults = platform::UserDefaults::inMemory();
    defaults->set(ShazamMirrorToggleObserver::settingKey, true);
    std::vector<bool> calls;
    auto observer =
        std::make_unique<ShazamMirrorToggleObserver>(defaults, [&calls](bool on) { calls.push_back(on); });
    mainQueue().drain();
    EXPECT_TRUE(calls.empty());

    defaults->set(ShazamMirrorToggleObserver::settingKey, false);
    defaults->set(ShazamMirrorToggleObserver::settingKey, true);
    mainQueue().drain();
    // Both deliveries read the value in effect when they run.
    EXPECT_EQ(calls, (std::vector{true, true}));

    defaults->set(ShazamMirrorToggleObserver::settingKey, false);
    observer.reset();
    mainQueue().drain();
    EXPECT_EQ(calls.size(), 2U);
}

} // namespace
} // namespace orvell
