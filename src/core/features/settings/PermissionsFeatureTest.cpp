/*
 * Drives the Permissions tab through a TestStore with a fake system behind it, and checks the
 * section contents separately. A test sets the fake's fields, makes a feature from it, sends a
 * tap, and then receives the answer action along with the state change it should cause. The
 * selected settings tab is held outside the store and outlives a single test, so the fixture
 * resets it before each one.
 */
#include "core/features/settings/PermissionsFeature.h"

#include "core/events/SettingsTabID.h"
#include "platform/store/TestStore.h"
#include "plintha/appdetails/AppDetails.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace orvell {
namespace {

using Feature = PermissionsFeature;
using Status = AuthorizationStatus;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// A system whose prompts give fixed answers, recording which settings pages were opened.
struct FakeSystem {
    Status microphone = Status::notDetermined;
    Status musicCatalog = Status::notDetermined;
    // The answers are separate from the two statuses above: granting does not update them, so a
    // status change in the store comes from the answer action.
    bool grantsMicrophone = true;
    Status musicCatalogAnswer = Status::authorized;
    std::vector<Permission> openedPages;

    // The lambdas keep a pointer to this fake. A feature made earlier therefore sees later changes
    // to the fields, and the fake must outlive it and not be moved.
    Feature feature() {
        Feature feature;
        // Replaces the whole client that the constructor looked up, so none of its functions are
        // called.
        feature.client = {
            .microphoneStatus = [this] { return microphone; },
            .musicCatalogStatus = [this] { return musicCatalog; },
            .requestMicrophoneAccess = [this] { return grantsMicrophone; },
            .requestMusicCatalogAccess = [this] { return musicCatalogAnswer; },
            .openSystemSettings = [this](Permission permission) { openedPages.push_back(permission); },
        };
        return feature;
    }
};

class PermissionsFeatureTest : public ::testing::Test {
protected:
    // Starts on a tab other than settings; otherwise the check for a switch would pass without
    // one.
    void SetUp() override { SelectedSettingsTab::set(SettingsTabID::permissions); }
    FakeSystem system;
};

TEST_F(PermissionsFeatureTest, InitialStateAsksTheSystem) {
    system.microphone = Status::denied;
    system.musicCatalog = Status::authorized;
    EXPECT_EQ(system.feature().initialState(), (Feature::State{Status::denied, Status::authorized}));
    EXPECT_TRUE(needsPermissionsTab(system.feature().client));
    // The denied microphone made the check above true. With both statuses authorized, the next one
    // must be false.
    system.microphone = Status::authorized;
    EXPECT_FALSE(needsPermissionsTab(system.feature().client));
}

TEST_F(PermissionsFeatureTest, GrantingTheLastMissingAccessReturnsToTheSettingsTab) {
    platform::TestStore<Feature> store(Feature::State{Status::notDetermined, Status::authorized},
                                       system.feature());
    // No state change is expected from the tap, which only starts the request; the status changes
    // with the answer.
    store.send(Feature::GrantTapped{Permission::microphone});
    store.receive(Feature::MicrophoneAnswered{true},
                  [](auto& state) { state.micStatus = Status::authorized; });
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::settings);
}

TEST_F(PermissionsFeatureTest, GrantingOneWhileTheOtherIsMissingKeepsTheTab) {
    // The default state has both statuses notDetermined, so one grant still leaves the catalogue
    // missing.
    platform::TestStore<Feature> store(Feature::State{}, system.feature());
    store.send(Feature::GrantTapped{Permission::microphone});
    store.receive(Feature::MicrophoneAnswered{true},
                  [](auto& state) { state.micStatus = Status::authorized; });
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
}

TEST_F(PermissionsFeatureTest, RefusedMicrophoneIsDenied) {
    system.grantsMicrophone = false;
    // The catalogue is already authorized, so the refusal alone keeps the tab from switching.
    platform::TestStore<Feature> store(Feature::State{Status::notDetermined, Status::authorized},
                                       system.feature());
    store.send(Feature::GrantTapped{Permission::microphone});
    store.receive(Feature::MicrophoneAnswered{false}, [](auto& state) { state.micStatus = Status::denied; });
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
}

TEST_F(PermissionsFeatureTest, MusicCatalogAnswerIsStoredUnchanged) {
    // An answer other than authorized or denied shows that the status is stored as given, unlike
    // the microphone's yes or no. It equals the starting status, so no change is expected on
    // receipt.
    system.musicCatalogAnswer = Status::notDetermined;
    platform::TestStore<Feature> store(Feature::State{Status::authorized, Status::notDetermined},
                                       system.feature());
    store.send(Feature::GrantTapped{Permission::musicCatalog});
    store.receive(Feature::MusicCatalogAnswered{Status::notDetermined});
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
}

TEST_F(PermissionsFeatureTest, OpenSystemSettingsOpensThePermissionsPage) {
    platform::TestStore<Feature> store(Feature::State{Status::denied, Status::denied}, system.feature());
    // Nothing is received afterwards: the page is opened within the reducer itself.
    store.send(Feature::OpenSystemSettingsTapped{Permission::musicCatalog});
    EXPECT_THAT(system.openedPages, ::testing::ElementsAre(Permission::musicCatalog));
}

TEST(PermissionSectionTest, ContentFollowsTheStatus) {
    const auto name = plintha::AppDetails::name();
    EXPECT_FALSE(permissionSection(Permission::microphone, Status::authorized).has_value());

    const auto request = permissionSection(Permission::microphone, Status::notDetermined);
    EXPECT_EQ(request->button, PermissionSection::Button::grant);
    // Finding the name in the body shows that the placeholder was filled in.
    EXPECT_THAT(request->body, HasSubstr(name));
    EXPECT_TRUE(request->steps.empty());

    const auto micDenied = permissionSection(Permission::microphone, Status::denied);
    EXPECT_EQ(micDenied->button, PermissionSection::Button::openSystemSettings);
    // ASSERT stops the test here if the list is shorter, as steps[1] below would then read out of
    // range.
    ASSERT_THAT(micDenied->steps, SizeIs(3));
    EXPECT_EQ(micDenied->steps[1], "Enable access for **" + name + "**");

    EXPECT_THAT(permissionSection(Permission::musicCatalog, Status::denied)->steps, SizeIs(2));

    const auto restricted = permissionSection(Permission::musicCatalog, Status::restricted);
    EXPECT_EQ(restricted->button, PermissionSection::Button::none);
    EXPECT_THAT(restricted->body, HasSubstr(name));
}

} // namespace
} // namespace orvell
