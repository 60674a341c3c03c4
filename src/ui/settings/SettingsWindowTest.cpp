#include "ui/settings/SettingsWindow.h"
#include "ui/settings/RecognitionCatalogSection.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/clients/LaunchAtLoginClient.h"
#include "core/events/AppEvents.h"
#include "core/events/SettingsTabID.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/settings/PermissionsClient.h"
#include "core/features/settings/WorkflowListFeature.h"
#include "core/lifecycle/AppScene.h"
#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "core/updates/testing/MemoryChangelogStore.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/settings/AboutTab.h"
#include "ui/settings/MadeForYouPartial.h"
#include "ui/settings/testing/SettingsScreenshots.h"
#include "ui/shared/Hint.h"
#include "ui/shared/RefLink.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/updates/ChangelogWindow.h"
#include "ui/updates/ReleaseNotesButton.h"
#include "ui/updates/TollvaneChangelogWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::HasSubstr;

// RefLink and Hint have no meta-object of their own, so findChildren would take every label or
// widget for one.
template <class Widget>
std::vector<const Widget*> childrenOf(const QWidget& parent) {
    std::vector<const Widget*> found;
    for (const auto* child : parent.findChildren<QWidget*>()) {
        if (const auto* widget = dynamic_cast<const Widget*>(child)) found.push_back(widget);
    }
    return found;
}

std::vector<const plintha::RefLink*> refLinks(const QWidget& parent) {
    return childrenOf<plintha::RefLink>(parent);
}

void drainMainQueue() {
    // The cast is to a reference, so it throws std::bad_cast if the shared queue is not the manual
    // one, instead of quietly draining nothing.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
}

// The order of the members matters. The application comes first because Qt widgets need one, and
// defaults comes before scope, whose setup reads it. catalogItems and addedFolders are initialised
// after scope, so the client closures that use them may run only once the fixture is complete.
class SettingsWindowTest : public ::testing::Test {
protected:
    plintha::QtTestApplication application;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    const platform::AutostartEntry autostart{
        "org.example.OrvellTest.desktop", "Orvell", {"/usr/bin/orvell", "--hidden"}};
    AuthorizationStatus microphone = AuthorizationStatus::authorized;
    std::vector<std::string> workflows{"Log track", "Tweet"};
    bool workflowsFail = false;
    std::vector<ChannelType> enabled{ChannelType::spotify, ChannelType::shortcuts};
    bool shortcutsAvailable = false;
    std::optional<std::string> recognizeNowKeys;

    // The closures capture the fixture, not copies of its values: a test that changes microphone,
    // enabled or workflowsFail changes the answer to the next call, but nothing tells the window
    // to ask again.
    platform::DependencyScope scope{[this](platform::DependencyValues& values) {
        values.set<platform::UserDefaultsKey>(defaults);
        values.set<LaunchAtLoginClientKey>({.isEnabled = [this] { return autostart.isEnabled(); },
                                            .setEnabled = [this](bool on) { autostart.setEnabled(on); }});
        values.set<WorkflowListClientKey>({.fetchWorkflowNames = [this] {
            if (workflowsFail) throw std::runtime_error("Failed to list workflows: no tool");
            return workflows;
        }});
        // Only the microphone answer is replaced; the other members of the client keep their live
        // values.
        auto permissions = PermissionsClientKey::liveValue();
        permissions.microphoneStatus = [this] { return microphone; };
        values.set<PermissionsClientKey>(permissions);
        auto registry = ChannelRegistryKey::testValue();
        registry.isEnabled = [this](ChannelType type) {
            return std::ranges::find(enabled, type) != enabled.end();
        };
        values.set<ChannelRegistryKey>(registry);
        // observe drops its callback and returns an empty observation, so a change to
        // recognizeNowKeys or shortcutsAvailable is never announced. A test has to open another
        // window to see it.
        values.set<GlobalShortcutClientKey>(
            {.shortcut = [this](const std::string&) { return recognizeNowKeys; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .isAvailable = [this] { return shortcutsAvailable; }});
        values.set<AudioInputDeviceEnumeratorKey>({.currentInputs = [] {
            return platform::AudioInputSnapshot{
                .devices =
                    {{.id = 3, .name = "alsa_input.usb", .description = "USB Microphone"},
                     {.id = 4, .isBluetooth = true, .name = "bluez_input.headset", .description = "Headset"}},
                .defaultInput = 3};
        }});
        values.set<AppWindowsClientKey>(
            {.open = [](AppScene) { return true; }, .anyAppWindowVisible = [] { return false; }});
        values.set<plintha::OpeningAddressesKey>(testing::settingsFixtureAddresses());
        // Adding any folder reports one step of progress, raises the count by one and returns
        // fixed totals of 1 added, 0 updated and 2 skipped; no folder is read.
        values.set<RecognitionCatalogClientKey>(
            {.itemCount = [this] { return catalogItems; },
             .addFolder =
                 [this](const std::filesystem::path& folder, RecognitionCatalogClient::Progress progress,
                        std::stop_token) {
                     addedFolders.push_back(folder.string());
                     progress(1, 1);
                     catalogItems += 1;
                     return RecognitionCatalogClient::AddedFolder{.added = 1, .updated = 0, .skipped = 2};
                 }});
    }};
    std::int64_t catalogItems = 0;
    std::vector<std::string> addedFolders;

    // Removes the whole autostart folder, not just this test's entry. remove_all does not fail on
    // a missing folder, so tests that never touch the login toggle can end here too.
    void TearDown() override { std::filesystem::remove_all(platform::AutostartEntry::folder()); }

    // Shown, with the workflow list loaded as the General section comes on screen.
    std::unique_ptr<SettingsWindow> openWindow() {
        auto window = std::make_unique<SettingsWindow>();
        window->show();
        settle();
        return window;
    }

    // Alternates Qt's events with the main queue, because work in one can post work to the other.
    // It waits for no condition: 50 rounds of 2 ms take at least about 100 ms, and slower work
    // needs a loop that checks for its result.
    static void settle() {
        for (int round = 0; round < 50; ++round) {
            QCoreApplication::processEvents();
            drainMainQueue();
            QTest::qWait(2);
        }
    }

    // From the keyboard: the form scrolls, so a control may lie outside the visible part.
    static void press(QWidget& control) {
        // The focus comes first: Space then toggles a check box or clicks a button without needing
        // its position on screen.
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_Space);
    }

    template <class Widget>
    static Widget& find(const QWidget& window, const char* name) {
        // The window owns the widget, so the returned reference is valid only as long as that
        // window. A missing name throws, which fails the test with the name in the message rather
        // than through a null pointer.
        auto* widget = window.findChild<Widget*>(name);
        if (widget == nullptr) throw std::logic_error(std::string("No widget ") + name);
        return *widget;
    }
};

// Nothing is written to the store before the window opens, so the first expectation in the loop
// checks each setting's default, and the second that one key press stores its opposite. For
// example, hintsToggle starts checked and leaves showHints false.
TEST_F(SettingsWindowTest, EachToggleWritesItsSetting) {
    struct Case {
        const char* toggle;
        const char* key;
        bool initial;
    };
    const Case cases[] = {
        {"trackNotificationsToggle", "showTrackNotifications", true},
        {"hintsToggle", "showHints", true},
        {"historyOnLaunchToggle", "showHistoryOnAppLaunch", true},
        {"recognizeOnLaunchToggle", "startListeningOnLaunch", false},
        {"multiStepToggle", "multiStepRecognitionEnabled", false},
        {"scrobbleImportedToggle", "scrobbleImportedTracks", false},
        {"mirrorShazamToggle", "mirrorNewShazamEntries", false},
    };
    const auto window = openWindow();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.toggle);
        auto& box = find<QCheckBox>(*window, entry.toggle);
        EXPECT_EQ(box.isChecked(), entry.initial);
        press(box);
        EXPECT_EQ(defaults->boolValue(entry.key), !entry.initial);
    }
}

// Writes go straight to the store, past the controls, so the controls can only be right if they
// observe their keys.
TEST_F(SettingsWindowTest, ControlsFollowTheirSettingsChangedElsewhereWhileShown) {
    const auto window = openWindow();
    auto& mirror = find<QCheckBox>(*window, "mirrorShazamToggle");
    auto& delay = find<QComboBox>(*window, "publishDelayPicker");
    auto& verbosity = find<QComboBox>(*window, "oneShotVerbosityPicker");
    ASSERT_FALSE(mirror.isChecked());

    // As the Shazam import sheet and other windows write them.
    defaults->set("mirrorNewShazamEntries", true);
    defaults->set("publishDelay", 600.0);
    defaults->set("oneShotLabelVerbosity", std::string("off"));
    settle();

    EXPECT_TRUE(mirror.isChecked());
    EXPECT_EQ(delay.currentData().toDouble(), 600.0);
    EXPECT_EQ(verbosity.currentData().toString(), "off");
    // The check box was changed by the program here; its own handler must not have written a
    // different value back.
    EXPECT_EQ(defaults->boolValue("mirrorNewShazamEntries"), true);
}

// With Spotify and Shortcuts enabled the widget picker has 2 entries and the notification picker
// 3. Enabling one more channel must add one entry to each, giving 3 and 4.
TEST_F(SettingsWindowTest, AChannelEnabledWhileSettingsIsOpenIsOfferedAsAClickAction) {
    const auto window = openWindow();
    auto& notification = find<QComboBox>(*window, "notificationClickPicker");
    auto& widget = find<QComboBox>(*window, "widgetClickPicker");
    ASSERT_EQ(widget.count(), 2);

    // The list changes before the event is posted, since the pickers ask the registry again when
    // the event arrives. Without the event nothing would make them ask.
    enabled.push_back(ChannelType::lastfm);
    platform::EventBus::shared().post(AppEvents::channelConfigurationChanged());
    settle();

    EXPECT_EQ(widget.count(), 3);
    EXPECT_EQ(notification.count(), 4);
    QStringList offered;
    for (int index = 0; index < notification.count(); ++index)
        offered << notification.itemData(index).toString();
    EXPECT_TRUE(offered.contains("lastfm"));
}

TEST_F(SettingsWindowTest, HintsFollowTheSettingAtOnce) {
    const auto window = openWindow();
    // The same pointers are used through both changes, so the hints have to be hidden and shown in
    // place; rebuilding them would leave these pointers dangling.
    const auto hints = childrenOf<Hint>(*window);
    ASSERT_EQ(hints.size(), 5U);
    // isVisible() is true only if all the ancestors are visible as well, so this also needs the
    // window shown with the Settings tab in front.
    EXPECT_TRUE(hints.front()->isVisible());
    press(find<QCheckBox>(*window, "hintsToggle"));
    settle();
    for (const auto* hint : hints)
        EXPECT_FALSE(hint->isVisible());
    defaults->set("showHints", true);
    settle();
    for (const auto* hint : hints)
        EXPECT_TRUE(hint->isVisible());
}

// Checks the file on disk after each press, because the client here writes through to a real
// AutostartEntry rather than to a flag.
TEST_F(SettingsWindowTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    const auto window = openWindow();
    auto& login = find<QCheckBox>(*window, "launchAtLoginToggle");
    EXPECT_THAT(login.text().toStdString(), HasSubstr(plintha::AppDetails::name()));
    EXPECT_FALSE(login.isChecked());
    press(login);
    EXPECT_TRUE(std::filesystem::exists(autostart.path()));
    press(login);
    EXPECT_FALSE(std::filesystem::exists(autostart.path()));
    EXPECT_FALSE(login.isChecked());
}

// A stored delay of 30 seconds matches no entry. The picker then shows no selection (index -1),
// and opening the window must not replace the 30 with an offered value.
TEST_F(SettingsWindowTest, PublishDelayStoresSecondsAndKeepsAnUnofferedValue) {
    defaults->set("publishDelay", 30.0);
    const auto window = openWindow();
    auto& picker = find<QComboBox>(*window, "publishDelayPicker");
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(picker.itemText(0), "1 minute");
    EXPECT_EQ(defaults->doubleValue("publishDelay"), 30.0);
    picker.setFocus();
    // On a closed combo box End and Home choose the last and the first entry without opening the
    // list: here 900 seconds, then 60, the entry labelled "1 minute".
    QTest::keyClick(&picker, Qt::Key_End);
    EXPECT_EQ(defaults->doubleValue("publishDelay"), 900.0);
    QTest::keyClick(&picker, Qt::Key_Home);
    EXPECT_EQ(defaults->doubleValue("publishDelay"), 60.0);
}

// The three entries are Automatic and the two devices of the fake snapshot. The list shows a
// device's description, while the setting keeps its name: choosing "Headset" stores
// "bluez_input.headset".
TEST_F(SettingsWindowTest, TheInputDevicePickerListsTheServersInputsAndStoresTheName) {
    const auto window = openWindow();
    auto& picker = find<QComboBox>(*window, "inputDevicePicker");
    ASSERT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentText(), "Automatic");
    EXPECT_EQ(picker.itemText(2), "Headset");
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_End);
    EXPECT_EQ(defaults->stringValue("inputDeviceName"), "bluez_input.headset");
    QTest::keyClick(&picker, Qt::Key_Home);
    EXPECT_EQ(defaults->stringValue("inputDeviceName"), "");
}

// The pickers show readable labels but store raw values, so End on the automatic picker stores
// "full" whatever its label says. The two pickers also start from different defaults.
TEST_F(SettingsWindowTest, LabelVerbosityPickersStoreRawValues) {
    const auto window = openWindow();
    auto& automatic = find<QComboBox>(*window, "autoLoopVerbosityPicker");
    auto& manual = find<QComboBox>(*window, "oneShotVerbosityPicker");
    EXPECT_EQ(automatic.currentText(), "Hidden");
    EXPECT_EQ(manual.currentText(), "Short (S, 1, 2, 3)");
    automatic.setFocus();
    QTest::keyClick(&automatic, Qt::Key_End);
    EXPECT_EQ(defaults->stringValue("autoLoopLabelVerbosity"), "full");
}

// The notification picker's entries are, in order, no action, Spotify and Shortcuts. End therefore
// stores "shortcuts" and brings up the workflow row, and Home undoes both.
TEST_F(SettingsWindowTest, ClickActionPickersAndWorkflowRow) {
    const auto window = openWindow();
    auto& notification = find<QComboBox>(*window, "notificationClickPicker");
    ASSERT_EQ(notification.count(), 3);
    EXPECT_EQ(notification.itemText(1), "Open in Spotify");
    auto& widget = find<QComboBox>(*window, "widgetClickPicker");
    EXPECT_EQ(widget.count(), 2);

    auto& row = find<QStackedWidget>(*window, "workflowRow");
    EXPECT_FALSE(row.isVisible());
    notification.setFocus();
    QTest::keyClick(&notification, Qt::Key_End);
    EXPECT_EQ(defaults->stringValue("notificationClickAction"), "shortcuts");
    EXPECT_TRUE(row.isVisible());
    auto& workflow = find<QComboBox>(*window, "workflowPicker");
    // One entry more than the two fetched names; End reaches the last name, "Tweet".
    ASSERT_EQ(workflow.count(), 3);
    workflow.setFocus();
    QTest::keyClick(&workflow, Qt::Key_End);
    EXPECT_EQ(defaults->stringValue("notificationClickWorkflow"), "Tweet");

    notification.setFocus();
    QTest::keyClick(&notification, Qt::Key_Home);
    // Choosing no action removes the key altogether instead of storing a value for it.
    EXPECT_FALSE(defaults->contains("notificationClickAction"));
    EXPECT_FALSE(row.isVisible());
}

TEST_F(SettingsWindowTest, AFailedWorkflowListShowsTheMessageAndRetries) {
    workflowsFail = true;
    // Stored before the window opens, so that the workflow row is on screen from the start and its
    // error label can be visible.
    defaults->set("notificationClickAction", "shortcuts");
    const auto window = openWindow();
    auto& error = find<QLabel>(*window, "workflowError");
    EXPECT_TRUE(error.isVisible());
    EXPECT_THAT(error.text().toStdString(), HasSubstr("Failed to list workflows: no tool"));
    // The fake client reads this flag at each fetch, so only the fetch started by the retry button
    // succeeds.
    workflowsFail = false;
    press(find<QPushButton>(*window, "workflowRetry"));
    settle();
    EXPECT_TRUE(find<QComboBox>(*window, "workflowPicker").isVisible());
}

TEST_F(SettingsWindowTest, TheShortcutSectionSaysWhenTheDesktopHasNoShortcuts) {
    // The temporary window lives until the end of the full expression, which is long enough for
    // isVisible(); the label must not be kept beyond this statement.
    EXPECT_TRUE(find<QLabel>(*openWindow(), "shortcutsUnavailable").isVisible());

    shortcutsAvailable = true;
    recognizeNowKeys = "Ctrl+Alt+R";
    const auto window = openWindow();
    // The label must not exist at all when shortcuts are available; a hidden one would fail this
    // check.
    EXPECT_EQ(window->findChild<QLabel*>("shortcutsUnavailable"), nullptr);
    EXPECT_EQ(find<QLabel>(*window, "recognizeNowShortcut").text(), "Ctrl+Alt+R");
}

// With the microphone authorised there are only Settings and About. Once its status is
// undetermined the Permissions tab sits between them, at index 1.
TEST_F(SettingsWindowTest, PermissionsTabOnlyWhileAccessIsMissing) {
    EXPECT_EQ(openWindow()->tabs().count(), 2);
    microphone = AuthorizationStatus::notDetermined;
    // Selected before the window exists: the constructor's first render() adds the tab and then
    // picks it.
    SelectedSettingsTab::set(SettingsTabID::permissions);
    const auto window = openWindow();
    ASSERT_EQ(window->tabs().count(), 3);
    EXPECT_EQ(window->tabs().currentIndex(), 1);
    EXPECT_NE(window->findChild<QWidget*>("microphoneSection"), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>("musicCatalogSection"), nullptr);
}

TEST_F(SettingsWindowTest, ADeniedPermissionShowsItsSymbolAndNumberedSteps) {
    microphone = AuthorizationStatus::denied;
    SelectedSettingsTab::set(SettingsTabID::permissions);
    const auto window = openWindow();
    auto* section = window->findChild<QWidget*>("microphoneSection");
    ASSERT_NE(section, nullptr);
    auto* symbol = section->findChild<QLabel*>("sectionSymbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->pixmap().isNull());
    for (const auto* name : {"step1", "step2", "step3"}) {
        auto* step = section->findChild<QLabel*>(name);
        ASSERT_NE(step, nullptr) << name;
        EXPECT_FALSE(step->text().startsWith("1")) << name;
    }
    // QLabel::text() returns the text as it was set, so the Markdown asterisks are part of the
    // expected string.
    EXPECT_EQ(section->findChild<QLabel*>("step1")->text(),
              "Open **System Settings → Privacy & Security → Microphone**");
}

TEST_F(SettingsWindowTest, SelectedTabIsTheSharedValueBothWays) {
    const auto window = openWindow();
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    SelectedSettingsTab::set(SettingsTabID::about);
    settle();
    // The current page is the scroll area around the About tab, not the tab itself, so this tests
    // for an ancestor rather than for equality.
    EXPECT_TRUE(window->tabs().currentWidget()->isAncestorOf(&window->about()));
    window->tabs().setFocus();
    // Ctrl+Tab on the last of the two tabs wraps round to the first. The handler writes the shared
    // value during the key event, so no settle() is needed.
    QTest::keyClick(&window->tabs(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::settings);
}

// Each link must lead to the fixture's website and carry the application's identifier in its "ref"
// parameter.
TEST_F(SettingsWindowTest, AboutLinksCarryTheBundleIdentifier) {
    const auto window = openWindow();
    const auto links = refLinks(window->about());
    ASSERT_EQ(links.size(), 5U);
    for (const auto* link : links) {
        EXPECT_THAT(link->url(), HasSubstr("https://orvell.example.org/"));
        EXPECT_THAT(link->url(), HasSubstr("ref=" + plintha::AppDetails::idString()));
    }
    EXPECT_EQ(find<QLabel>(window->about(), "appVersion").text().toStdString(),
              plintha::AppDetails::versionWithBuild());
}

// The footer's picture opens the maker's website with "ref", by a click or from the keyboard;
// Bluesky and Mastodon show their images beside their links.
TEST_F(SettingsWindowTest, TheAboutFooterLeadsToTheMakersWebsite) {
    std::vector<std::string> opened;
    // Opened before the window is created and kept until the end of the test, so URLs are recorded
    // here instead of being opened.
    const platform::DependencyScope opener{[&opened](platform::DependencyValues& values) {
        values.set<plintha::UrlOpenerKey>([&opened](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }};
    const auto window = openWindow();
    SelectedSettingsTab::set(SettingsTabID::about);
    settle();
    auto& footer = find<MadeForYouPartial>(window->about(), "madeForYou");
    EXPECT_THAT(footer.accessibleName().toStdString(), HasSubstr("Made For You"));
    EXPECT_GT(footer.width(), footer.height());
    QTest::mouseClick(&footer, Qt::LeftButton);
    footer.setFocus();
    QTest::keyClick(&footer, Qt::Key_Space);
    const auto expected = "https://maker.example.org?ref=" + plintha::AppDetails::idString();
    // Two equal entries, one for the mouse click and one for the Space key: each way must open the
    // website exactly once.
    EXPECT_EQ(opened, (std::vector<std::string>{expected, expected}));
    // The images themselves are the program's resources, which this test does not carry.
    for (const auto* name : {"bluesky", "mastodon"}) {
        // The image is not inside the named link but beside it, so both labels are counted from
        // their common parent.
        const auto labels = find<QWidget>(window->about(), name).parentWidget()->findChildren<QLabel*>();
        EXPECT_EQ(labels.size(), 2) << name;
    }
}

TEST_F(SettingsWindowTest, AboutsWhatsNewOpensTheNotesWhichCloseWhenMarkedReadAndOpenAgain) {
    const platform::TemporaryDirectory directory{"about-whats-new"};
    const auto notes = directory.path() / "Changelog-Production.md";
    std::ofstream(notes) << "# What's New\n\n- Faster recognition\n";
    TollvaneConfiguration configuration{.app = {"Orvell", "co.tavrin.Orvell", "2.0", "200"}};
    configuration.changelog = ChangelogConfiguration{notes, "f682d75d", "What's New", std::nullopt, false};
    const auto store = std::make_shared<MemoryChangelogStore>();
    // This differs from the checksum of the notes written above, which makes them count as unread.
    store->checksum = "notes of the previous version";
    const auto controller = std::make_shared<TollvaneController>(
        configuration, TollvaneState::initial(), nullptr, store, nullptr, AccessDiagnostics::none());
    // Declared before the window, whose button calls it by reference: the window is destroyed
    // first, so the button never outlives what it opens.
    TollvaneChangelogWindowController notesWindow(
        controller, QIcon(), [] {}, [] {});
    // Unlike settle(), this stops as soon as the condition holds and gives up after 1000 rounds,
    // about two seconds at the least. The last call to done() decides the result.
    const auto settleUntil = [](const std::function<bool()>& done) {
        for (int round = 0; round < 1000 && !done(); ++round) {
            QCoreApplication::processEvents();
            drainMainQueue();
            QTest::qWait(2);
        }
        return done();
    };

    const auto window = openWindow();
    auto* whatsNew = new ReleaseNotesButton(controller, [&] { notesWindow.show(); });
    // Adding the button to the layout gives it a parent in the About tab, which then owns it.
    window->about().extensions()->addWidget(whatsNew);
    SelectedSettingsTab::set(SettingsTabID::about);
    settle();
    ASSERT_TRUE(whatsNew->isVisible());
    EXPECT_EQ(whatsNew->text(), "What's New\u2026");
    // The button is there from the beginning, but there is nothing to open until the controller
    // has started and loaded the notes.
    EXPECT_FALSE(whatsNew->isEnabled()) << "no notes loaded yet";

    // A background launch leaves the notes unread without opening them.
    controller->start(LaunchContext::backgroundAutomation);
    ASSERT_TRUE(whatsNew->isEnabled());
    QTest::mouseClick(whatsNew, Qt::LeftButton);
    ASSERT_TRUE(notesWindow.isVisible());

    // Kept and used again after the window was closed and reopened, so the notes window has to
    // retain this button rather than build another.
    auto* markAsRead = notesWindow.window()->findChild<QPushButton*>("changelogMarkAsRead");
    QTest::mouseClick(markAsRead, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return !notesWindow.isVisible(); }));
    // Marking as read stores the checksum of the shown document; that is what tells read notes
    // from unread ones.
    EXPECT_EQ(store->checksum, controller->changelogDocument()->checksum);

    whatsNew->setFocus();
    QTest::keyClick(whatsNew, Qt::Key_Space);
    EXPECT_TRUE(notesWindow.isVisible()) << "read notes open again from About";
    EXPECT_TRUE(markAsRead->isEnabled());
    EXPECT_EQ(markAsRead->text(), "Mark as read");
}

TEST_F(SettingsWindowTest, TheAboutTabScrollsRatherThanCuttingItsTopOff) {
    const auto window = openWindow();
    auto* tall = new QWidget;
    // 600 is more than the settings window's fixed height of 500, so the page cannot fit and has
    // to scroll.
    tall->setMinimumHeight(600);
    window->about().extensions()->addWidget(tall);
    SelectedSettingsTab::set(SettingsTabID::about);
    settle();
    auto* page = qobject_cast<QScrollArea*>(window->tabs().currentWidget());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isAncestorOf(&window->about()));
    // A maximum above zero means there is something to scroll; the next check makes sure that the
    // content was not squeezed below its minimum height instead.
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(window->about().height(), window->about().minimumSizeHint().height());
    const auto& name = find<QLabel>(window->about(), "appName");
    // Mapped to the viewport, a negative y would mean that the name starts above the visible part.
    EXPECT_GE(name.mapTo(page->viewport(), QPoint()).y(), 0) << "the top of the tab shows first";
}

TEST_F(SettingsWindowTest, WithoutAWebsiteTheAboutTabHasNoDeadLinks) {
    // An inner scope replaces the fixture's addresses with empty ones; it has to be in place
    // before the window builds its links.
    const platform::DependencyScope noSite{[](platform::DependencyValues& values) {
        values.set<plintha::OpeningAddressesKey>(plintha::Opening::Addresses{});
    }};
    const auto window = openWindow();
    EXPECT_TRUE(refLinks(window->about()).empty());
    // The About tab is not the selected one here, so isVisible() would be false in any case.
    // isVisibleTo() asks whether the button would show if the About tab did.
    EXPECT_FALSE(find<QPushButton>(window->about(), "contactAuthor").isVisibleTo(&window->about()));
    EXPECT_EQ(find<MadeForYouPartial>(window->about(), "madeForYou").focusPolicy(), Qt::NoFocus);
}

// Follows the count from 0 to 1 through the button, then to 5 through a change made outside the
// window.
TEST_F(SettingsWindowTest, AMusicFolderAddedToTheCatalogueIsCountedAndSummed) {
    const auto window = openWindow();
    auto& section = find<RecognitionCatalogSection>(*window, "catalogSection");
    // Stands in for the folder dialog, which would otherwise wait for a person.
    section.setFolderChooser([](QWidget*) { return QStringLiteral("/home/me/Music"); });
    // Collects the labels afresh at each call, leaving out hidden and empty ones, so each
    // expectation sees the current text.
    const auto texts = [&section] {
        QStringList shown;
        for (const auto* label : section.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&section) && !label->text().isEmpty()) shown << label->text();
        }
        return shown;
    };
    EXPECT_TRUE(texts().contains(
        "The catalogue is empty: add your music folders so that listening can recognise your songs."));

    auto* add = section.findChild<QPushButton*>();
    ASSERT_NE(add, nullptr);
    press(*add);
    settle();

    EXPECT_EQ(addedFolders, std::vector<std::string>{"/home/me/Music"});
    // The count comes from itemCount, now 1, and the summary below from the AddedFolder totals.
    // The singular "recording" applies to exactly this count.
    EXPECT_TRUE(texts().contains("1 recording can be recognised."));
    EXPECT_TRUE(texts().contains("1 added, 0 updated, 2 skipped."));

    // The catalogue tool adds recordings from a terminal; back in the window they are counted.
    catalogItems = 5;
    QEvent activation(QEvent::ActivationChange);
    window->activateWindow();
    // Sent directly to the section, so the recount does not depend on whether the test platform
    // really activates windows.
    QCoreApplication::sendEvent(&section, &activation);
    settle();
    EXPECT_TRUE(texts().contains("5 recordings can be recognised."));
}

} // namespace
} // namespace orvell
