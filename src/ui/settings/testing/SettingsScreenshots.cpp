/*
 * Hands the catalogue one named render function for each picture of the settings and welcome
 * windows. A render opens a dependency scope filled by fixtureDependencies, selects a tab where
 * the window has tabs, builds the window and passes it to grab, which shows it, runs the event
 * loop and returns the image. The scope is the first local of each render, so the fixtures are in
 * place before the window is built and stay until it is destroyed. The shared main queue is
 * installed at registration, ahead of the renders.
 */
#include "ui/settings/testing/SettingsScreenshots.h"

#include "core/recognition/RecognitionCatalogClient.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/clients/LaunchAtLoginClient.h"
#include "core/events/SettingsTabID.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/settings/PermissionsClient.h"
#include "core/features/settings/WorkflowListFeature.h"
#include "core/lifecycle/AppScene.h"
#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/qt/QtMainQueue.h"
#include "plintha/desktop/Opening.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/welcome/WelcomeWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvell::testing {

namespace {

// Replaces the clients the windows read with fixed answers, so the pictures do not follow the
// settings of the machine. It runs anew for each render, with a new SharedValues each time, so
// values one render leaves there do not reach the next.
void fixtureDependencies(platform::DependencyValues& values, bool permissionsMissing) {
    auto defaults = platform::UserDefaults::inMemory();
    defaults->set("notificationClickAction", "spotify");
    values.set<platform::UserDefaultsKey>(defaults);
    values.set<platform::SharedValuesKey>(std::make_shared<platform::SharedValues>());
    // The setter does nothing, so operating the switch in a rendered window changes no login
    // setting.
    values.set<LaunchAtLoginClientKey>({.isEnabled = [] { return true; }, .setEnabled = [](bool) {}});
    values.set<WorkflowListClientKey>({.fetchWorkflowNames = [] {
        return std::vector<std::string>{"Log track", "Post to diary"};
    }});
    // Starts from the live client and replaces single answers: whatever is not overwritten below
    // keeps its live behaviour, including both statuses when permissionsMissing is false.
    auto permissions = PermissionsClientKey::liveValue();
    if (permissionsMissing) {
        permissions.microphoneStatus = [] { return AuthorizationStatus::notDetermined; };
        permissions.musicCatalogStatus = [] { return AuthorizationStatus::denied; };
    }
    values.set<PermissionsClientKey>(permissions);
    // Starts from the test value and overrides only isEnabled, which is true for three channel
    // types and false for every other one.
    auto registry = ChannelRegistryKey::testValue();
    registry.isEnabled = [](ChannelType type) {
        return type == ChannelType::spotify || type == ChannelType::lastfm || type == ChannelType::shortcuts;
    };
    values.set<ChannelRegistryKey>(registry);
    // Every shortcut name gets the same key combination, and observe drops its callback, so no
    // change is ever reported through it.
    values.set<GlobalShortcutClientKey>(
        {.shortcut = [](const std::string&) { return std::optional<std::string>("Ctrl+Alt+R"); },
         .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
         .isAvailable = [] { return true; }});
    // The default input must carry the id of a listed device: both are 3 here, so the default
    // resolves to the USB microphone.
    values.set<AudioInputDeviceEnumeratorKey>({.currentInputs = [] {
        return platform::AudioInputSnapshot{
            .devices = {{.id = 3, .name = "alsa_input.usb", .description = "USB Microphone"}},
            .defaultInput = 3};
    }});
    // Code that asks for other windows, as WindowPresence::disappeared does, is told that none is
    // visible.
    values.set<AppWindowsClientKey>(
        {.open = [](AppScene) { return false; }, .anyAppWindowVisible = [] { return false; }});
    values.set<plintha::OpeningAddressesKey>(settingsFixtureAddresses());
    auto catalog = RecognitionCatalogClientKey::testValue();
    catalog.itemCount = [] { return std::int64_t{1284}; };
    values.set<RecognitionCatalogClientKey>(catalog);
}

// Shows the window, runs the event loop for 300 ms and then paints the window into an image.
// Without the wait, content that arrives through events would be absent from the picture. A window
// that is already visible can be passed too; it simply gets the extra time.
QImage grab(QWidget& window) {
    window.show();
    // Lets the workflow list arrive and the layouts settle.
    QElapsedTimer timer;
    timer.start();
    // processEvents returns early when nothing is pending, so the clock, not a number of passes,
    // sets the length of the wait. The 20 ms limit keeps one busy pass from overrunning the 300 ms
    // by much.
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.grab().toImage();
}

// Returns a function rather than an image. Both arguments are captured by value because the
// function runs after this call has returned.
plintha::ScreenshotCatalog::Render settingsOn(SettingsTabID tab, bool permissionsMissing) {
    return [tab, permissionsMissing] {
        const platform::DependencyScope scope([permissionsMissing](platform::DependencyValues& values) {
            fixtureDependencies(values, permissionsMissing);
        });
        // Selected before the window is constructed, so the window can open on this tab, and
        // inside the scope, so the selection is made with the fixtures in place.
        SelectedSettingsTab::set(tab);
        SettingsWindow window;
        return grab(window);
    };
}

} // namespace

plintha::Opening::Addresses settingsFixtureAddresses() {
    // Designated initializers have to follow the declaration order of the fields in Addresses.
    return plintha::Opening::Addresses{.storePage = "",
                                       .feedbackEmail = "author@example.org",
                                       .website = "https://orvell.example.org",
                                       .documentation = "https://docs.example.org",
                                       .forum = "https://forum.example.org",
                                       .makerWebsite = "https://maker.example.org"};
}

void addSettingsScreenshots(plintha::ScreenshotCatalog& catalog) {
    // Installed once for all renders and before any of them runs, since effects deliver their
    // results through the main queue while the event loop is pumped.
    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());
    catalog.add("settings-settings", settingsOn(SettingsTabID::settings, false));
    catalog.add("settings-settings-lower", [] {
        const platform::DependencyScope scope(
            [](platform::DependencyValues& values) { fixtureDependencies(values, false); });
        SelectedSettingsTab::set(SettingsTabID::settings);
        SettingsWindow window;
        window.show();
        auto* scroll = window.findChild<QScrollArea*>();
        // The scroll range is only known once the layout has run; read earlier, the maximum could
        // still be 0 and the picture would show the top of the page.
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return grab(window);
    });
    catalog.add("settings-settings-catalogue", [] {
        const platform::DependencyScope scope(
            [](platform::DependencyValues& values) { fixtureDependencies(values, false); });
        SelectedSettingsTab::set(SettingsTabID::settings);
        SettingsWindow window;
        window.show();
        QApplication::processEvents();
        auto* scroll = window.findChild<QScrollArea*>();
        // The section is found by its object name, so renaming it there breaks this picture. The
        // vertical margin of 200 pixels brings some of its surroundings into view as well.
        scroll->ensureWidgetVisible(window.findChild<QWidget*>("catalogSection"), 0, 200);
        // Its count arrives from an effect on the main queue.
        for (int round = 0; round < 20; ++round)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return grab(window);
    });
    // The only picture taken with permissionsMissing set, so that the microphone shows as not yet
    // asked for and the music catalogue as denied.
    catalog.add("settings-permissions", settingsOn(SettingsTabID::permissions, true));
    catalog.add("settings-about", settingsOn(SettingsTabID::about, false));
    catalog.add("welcome", [] {
        const platform::DependencyScope scope(
            [](platform::DependencyValues& values) { fixtureDependencies(values, false); });
        WelcomeWindow window;
        return grab(window);
    });
}

} // namespace orvell::testing
