/*
 * Runs the Welcome window's closing action with fake window openers and permission states, and
 * checks the stored flag and the order in which windows open.
 */
#include "core/features/settings/WelcomeFinish.h"

#include "core/events/SettingsTabID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::ElementsAre;

struct WelcomeFinishTest : ::testing::Test {
    std::vector<std::string> opened;
    bool microphoneAuthorized = true;

    // The constructor fills the members from the dependency values; those the tests use are then
    // replaced. The music catalogue stays authorized, so microphoneAuthorized alone decides
    // whether Settings opens.
    WelcomeFinish finish() {
        WelcomeFinish finish;
        finish.defaults = platform::UserDefaults::inMemory();
        finish.history.show = [this] { opened.push_back("history"); };
        finish.settings.showSettings = [this] {
            // The tab is read at the moment of the call, so the entry shows which one was selected
            // when Settings was asked to open.
            opened.push_back("settings:" + std::string(rawValue(SelectedSettingsTab::get())));
        };
        finish.permissions.microphoneStatus = [this] {
            return microphoneAuthorized ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
        };
        finish.permissions.musicCatalogStatus = [] { return AuthorizationStatus::authorized; };
        return finish;
    }
};

TEST_F(WelcomeFinishTest, MarksSeenAndOpensHistoryOnly) {
    const auto action = finish();
    action();
    EXPECT_EQ(action.defaults->boolValue("hasSeenWelcomeWindow"), true);
    EXPECT_THAT(opened, ElementsAre("history"));
}

TEST_F(WelcomeFinishTest, MissingAccessAlsoOpensSettingsOnPermissions) {
    microphoneAuthorized = false;
    finish()();
    EXPECT_THAT(opened, ElementsAre("history", "settings:permissions"));
}

} // namespace
} // namespace orvell
