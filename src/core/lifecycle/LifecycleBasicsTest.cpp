/*
 * Tests the small parts of the launch that need no delegate: the dock icon policy, the notice
 * about a damaged settings file, log escaping, the error tracking options and the observer of the
 * mirror setting. Settings live in memory or in a temporary folder, and main-queue work waits
 * until a test drains the queue, so the order of deliveries is under the test's control.
 */
#include "core/lifecycle/DockIcon.h"
#include "core/lifecycle/ErrorTrackingSettings.h"
#include "core/lifecycle/LogText.h"
#include "core/lifecycle/SetAsideSettingsNotice.h"
#include "core/lifecycle/ShazamMirrorToggleObserver.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/appdetails/AppDetails.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

platform::ManualMainQueue& mainQueue() {
    // A cast to a reference throws std::bad_cast when the shared queue is not the manual one, so a
    // wrong setup shows at once.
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

TEST(SetAsideSettingsNoticeTest, TheUserIsToldOnceOfADamagedSettingsFileAndWhereItWasKept) {
    const platform::TemporaryDirectory folder("settings");
    const auto file = folder.path() / "suite.json";
    // The JSON breaks off inside a string, so it cannot be parsed and the file is set aside when
    // the settings are opened.
    std::ofstream(file) << "{\"cut off";
    const auto settings = platform::UserDefaults::atPath(file);
    std::vector<std::pair<std::string, std::string>> posted;
    const NotificationServiceClient notifications{
        .postNotification =
            [&](const std::string& title, const std::string& body, const std::optional<std::string>&,
                const std::map<std::string, std::string>&) { posted.emplace_back(title, body); }};

    noticeSetAsideSettings(*settings, notifications);
    // The second call has to stay silent, which is why exactly one message is expected below.
    noticeSetAsideSettings(*settings, notifications);

    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(posted[0].first, "Orvell's settings were reset");
    EXPECT_EQ(posted[0].second, "A settings file could not be read, so Orvell started with default settings. "
                                "The damaged file was kept as " +
                                    file.string() + ".corrupt.");
}

TEST(SetAsideSettingsNoticeTest, IntactSettingsTellNothing) {
    const platform::TemporaryDirectory folder("settings");
    bool posted = false;
    noticeSetAsideSettings(
        *platform::UserDefaults::atPath(folder.path() / "suite.json"),
        {.postNotification = [&](const auto&, const auto&, const auto&, const auto&) { posted = true; }});
    EXPECT_FALSE(posted);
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
    // Nothing is stored yet, and the name is empty rather than an error.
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
    // The value set before the observer existed must not be delivered, even once the queue has
    // run.
    mainQueue().drain();
    EXPECT_TRUE(calls.empty());

    // Two changes queue two deliveries before either runs. The setting is true again by then, so
    // the calls are true and true, not false and true.
    defaults->set(ShazamMirrorToggleObserver::settingKey, false);
    defaults->set(ShazamMirrorToggleObserver::settingKey, true);
    mainQueue().drain();
    // Both deliveries read the value in effect when they run.
    EXPECT_EQ(calls, (std::vector{true, true}));

    defaults->set(ShazamMirrorToggleObserver::settingKey, false);
    // The observer goes while a delivery is still queued; that delivery must not call back, so the
    // count stays at 2.
    observer.reset();
    mainQueue().drain();
    EXPECT_EQ(calls.size(), 2U);
}

} // namespace
} // namespace orvell
