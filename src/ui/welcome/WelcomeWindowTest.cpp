/*
 * Operates a real Welcome window through its widgets and checks its pictures and what finishing or
 * closing it leaves behind. The fixture swaps the defaults, the window openers and the microphone
 * status for its own, so results can be read from its members. Its scene factories note each
 * window they create, which makes a null pointer mean that the window was never opened. Clicks and
 * keys are delivered synchronously, so the checks can follow them directly.
 */
#include "ui/welcome/WelcomeWindow.h"

#include "core/events/SettingsTabID.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/settings/PermissionsClient.h"
#include "core/lifecycle/AppScene.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/shell/SceneRegistry.h"
#include "ui/welcome/WelcomePicture.h"

#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvell {
namespace {

// Member order matters here: the application must exist before any widget and outlive them all,
// and `scope` comes last because its closures refer to the members above it.
class WelcomeWindowTest : public ::testing::Test {
protected:
    plintha::QtTestApplication application;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    SceneRegistry scenes;
    // Observers only: ownership goes to the registry with the unique_ptr that the factory returns.
    QWidget* history = nullptr;
    QWidget* settings = nullptr;
    // Read through a closure at each query, so a test can change it after the scope has been set
    // up.
    AuthorizationStatus microphone = AuthorizationStatus::authorized;

    platform::DependencyScope scope{[this](platform::DependencyValues& values) {
        values.set<platform::UserDefaultsKey>(defaults);
        values.set<AppWindowsClientKey>(scenes.client());
        values.set<HistoryWindowOpenerClientKey>({.show = [this] { scenes.open(AppScene::history); }});
        values.set<SettingsWindowOpenerKey>({.showSettings = [this] { scenes.open(AppScene::settings); }});
        // Starts from the live client and replaces only the microphone query; its other members
        // stay as they are.
        auto permissions = PermissionsClientKey::liveValue();
        permissions.microphoneStatus = [this] { return microphone; };
        values.set<PermissionsClientKey>(permissions);
    }};

    WelcomeWindowTest() {
        // Windows that were never opened in this process, as at a first launch.
        scenes.registerScene(AppScene::history, [this] {
            auto window = std::make_unique<QWidget>();
            history = window.get();
            return window;
        });
        scenes.registerScene(AppScene::settings, [this] {
            auto window = std::make_unique<QWidget>();
            settings = window.get();
            return window;
        });
    }
};

// The tray menu, History, Channels and widget columns each show their drawing, 200 pixels high and
// as wide as the column; the Settings column has none.
TEST_F(WelcomeWindowTest, TheFirstFourColumnsShowTheirPictures) {
    WelcomeWindow window;
    // Showing the window activates its layouts; before that, the widths and heights checked below
    // would not be final.
    window.show();
    const std::vector<std::pair<const char*, std::optional<WelcomePicture::Kind>>> columns{
        {"menuBarColumn", WelcomePicture::Kind::trayMenu},
        {"historyColumn", WelcomePicture::Kind::historyWindow},
        {"channelsColumn", WelcomePicture::Kind::channelsWindow},
        {"widgetsColumn", WelcomePicture::Kind::widget},
        {"settingsColumn", std::nullopt},
    };
    for (const auto& [name, kind] : columns) {
        SCOPED_TRACE(name);
        auto* column = window.findChild<QWidget*>(name);
        ASSERT_NE(column, nullptr);
        std::vector<WelcomePicture*> pictures;
        // WelcomePicture has no Q_OBJECT macro, so Qt's own type search cannot tell it from other
        // widgets; the dynamic_cast does.
        for (auto* child : column->findChildren<QWidget*>()) {
            if (auto* picture = dynamic_cast<WelcomePicture*>(child)) pictures.push_back(picture);
        }
        if (!kind) {
            EXPECT_TRUE(pictures.empty());
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u);
        auto* picture = pictures.front();
        EXPECT_EQ(picture->kind(), *kind);
        EXPECT_EQ(picture->height(), 200);
        // The picture must span the column inside its margins, with the left margin standing for
        // both sides: a column 250 wide with margins of 9 needs at least 232.
        EXPECT_GE(picture->width(), column->width() - 2 * column->layout()->contentsMargins().left());
        const auto image = picture->grab().toImage();
        std::set<QRgb> colours;
        // Looking at every seventh pixel in both directions is enough to tell a drawing from a
        // flat fill and keeps the test quick.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20u) << "a drawing, not a plain area";
    }
}

TEST_F(WelcomeWindowTest, LetsGoMarksSeenClosesAndOpensAHistoryWindowNeverShownBefore) {
    WelcomeWindow window;
    window.show();
    QTest::mouseClick(&window.finishButton(), Qt::LeftButton);
    EXPECT_EQ(defaults->boolValue("hasSeenWelcomeWindow"), true);
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // With microphone access granted, finishing leads to History alone, so the Settings factory
    // must not have run.
    EXPECT_EQ(settings, nullptr);
}

TEST_F(WelcomeWindowTest, LetsGoWithMissingAccessOpensSettingsOnPermissions) {
    microphone = AuthorizationStatus::denied;
    WelcomeWindow window;
    window.show();
    window.finishButton().setFocus();
    // Space presses the focused button, which covers the keyboard route to the handler that the
    // previous test reaches by mouse.
    QTest::keyClick(&window.finishButton(), Qt::Key_Space);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
}

TEST_F(WelcomeWindowTest, ClosingOtherwiseLeavesItUnseen) {
    WelcomeWindow window;
    window.show();
    window.close();
    // Checks that the key is absent, not merely false: closing the window directly bypasses the
    // button's handler, the only place here that runs WelcomeFinish.
    EXPECT_FALSE(defaults->contains("hasSeenWelcomeWindow"));
    EXPECT_EQ(history, nullptr);
}

} // namespace
} // namespace orvell
