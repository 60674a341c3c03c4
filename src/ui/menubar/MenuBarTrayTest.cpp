/*
 * Runs MenuBarTray over a real store, with the services behind it replaced by closures that read
 * the fixture's members and record calls. A test fills those members first, then makes the store
 * and the tray, whose constructor announces the menu to the feature. The values reach the state
 * and the menu later, so most tests wait with waitUntil before they read the menu. Items are
 * triggered through their actions or the keyboard, and the recorder or a list of opened addresses
 * shows what arrived.
 */
#include "ui/menubar/MenuBarTray.h"

#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackActionClient.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "plintha/desktop/UrlOpener.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "ui/menubar/testing/MenuTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QPoint>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;

// The number goes into the last byte of the UUID, which keeps listens apart for numbers up to 255.
// Track and listen share the same bytes, and the time is fixed, so the result is the same on each
// run.
TrackWithContext listen(int number) {
    platform::UUID::Bytes bytes{};
    bytes.back() = static_cast<std::uint8_t>(number);
    TrackWithContext track{
        .track = {.id = platform::UUID(bytes), .title = "Song " + std::to_string(number), .artist = "Artist"},
        .listen = {.id = platform::UUID(bytes), .recognizedAt = platform::Date(1'700'000'000s)}};
    return track;
}

using testing::describeMenu;
using testing::findAction;
using testing::waitUntil;

class MenuBarTrayTest : public ::testing::Test {
protected:
    // Stores the new status before announcing it, because the callback carries no value and the
    // status is read back through the client. Call it only once the service has been observed;
    // until then recognitionChanged is empty.
    void changeRecognition(MusicRecognitionStatus status) {
        recognition = std::move(status);
        recognitionChanged();
    }

    // Once the services' current values have arrived; the shortcut comes after the others.
    static bool hasHeardTheServices(const platform::Store<MenuBarFeature>& store) {
        return store.state().recognizeNowShortcut.has_value();
    }

    plintha::QtTestApplication application;
    // Handed out from the front in the order stored, so a test puts the newest listen first.
    std::vector<TrackWithContext> history;
    MusicRecognitionStatus recognition;
    std::set<ChannelInstanceID> broken;
    MenuBarUpdateStatus updateStatus;
    platform::StoreObservation::Callback recognitionChanged;
    testing::CallRecorder recorder;
    // Declared after the members its closures reach through `this`, so that they exist before it
    // and are destroyed after it.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        // The smaller of limit and size is taken, as a short history would otherwise be read past
        // its end: with a limit of 10, twelve listens give ten and one listen gives one.
        persistence.fetchRecentListensWithContext = [this](std::int64_t limit) {
            return std::vector<TrackWithContext>(
                history.begin(), history.begin() + std::min<std::int64_t>(limit, history.size()));
        };
        values.set<RecognitionPersistenceKey>(persistence);
        // The clock is not kept anywhere, so no test can move it forward.
        values.set<platform::ClockKey>(std::make_shared<platform::TestClock>());
        auto trackActions = TrackActionClientKey::testValue();
        trackActions.likeTrack = [this](const TrackWithContext& track) {
            recorder.record("like " + track.track.title);
        };
        values.set<TrackActionClientKey>(trackActions);
        values.set<MusicRecognitionServiceClientKey>(MusicRecognitionServiceClient{
            .status = [this] { return recognition; },
            .observe =
                [this](platform::StoreObservation::Callback changed) {
                    // Kept so that changeRecognition() can announce a change later. The other
                    // services drop their callback, which is why their values must be set before
                    // the tray is made.
                    recognitionChanged = std::move(changed);
                    return platform::StoreObservation();
                },
            .start = [this] { recorder.record("start"); },
            .stop = [this] { recorder.record("stop"); },
            .recognizeNow = [this] { recorder.record("recognizeNow"); },
        });
        values.set<ChannelHealthServiceClientKey>(ChannelHealthServiceClient{
            .brokenInstances = [this] { return broken; },
            .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
            .lastErrors = {},
        });
        values.set<TollvaneControllerClientKey>(TollvaneControllerClient{
            .updateStatus = [this] { return updateStatus; },
            .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
            .checkForUpdates = [this] { recorder.record("check for updates"); },
            .showReleaseNotes = [this] { recorder.record("release notes"); },
        });
        // Answers with the same shortcut for whatever name is asked; its arrival is what
        // hasHeardTheServices() looks for.
        values.set<GlobalShortcutClientKey>(GlobalShortcutClient{
            .shortcut = [](const std::string&) { return std::optional<std::string>("Ctrl+Shift+R"); },
            .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
        });
    }};
};

TEST_F(MenuBarTrayTest, TheMenuListsTheTenNewestListensBetweenTheCommands) {
    // Counting down puts Song 12 at the front. The ten listens shown are then Song 12 to Song 3,
    // and Songs 2 and 1 fall off the end.
    for (int number = 12; number >= 1; --number)
        history.push_back(listen(number));
    // Only the newest track gets a sentiment, so its submenu can be compared with that of an
    // unmarked one.
    history[0].sentiment = TrackSentiment{.trackID = history[0].track.id};
    recognition = {.isListening = true, .statusText = "S"};
    broken = {ChannelInstanceID{"maloja"}};
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);

    // The state fills before the menu is rebuilt on a later turn of the event loop, so the wait
    // looks at both.
    ASSERT_TRUE(waitUntil([&] {
        return store.state().recentTracks.size() == 10 && hasHeardTheServices(store) &&
               tray.menu().actions().size() > 12;
    }));

    // In these lines \"---\" is a separator, square brackets hold a section heading, \">\" marks a
    // submenu and braces hold the shortcut.
    EXPECT_EQ(describeMenu(tray.menu()),
              (std::vector<std::string>{"⚠ 1 channel has publishing issues",
                                        "---",
                                        "Stop listening {Ctrl+L}",
                                        "Recognize Now {Ctrl+Shift+R}",
                                        "---",
                                        "[Recent Tracks]",
                                        "> Song 12 — Artist",
                                        "> Song 11 — Artist",
                                        "> Song 10 — Artist",
                                        "> Song 9 — Artist",
                                        "> Song 8 — Artist",
                                        "> Song 7 — Artist",
                                        "> Song 6 — Artist",
                                        "> Song 5 — Artist",
                                        "> Song 4 — Artist",
                                        "> Song 3 — Artist",
                                        "---",
                                        "Show History {Ctrl+Y}",
                                        "Configure Channels {Ctrl+0}",
                                        "Settings… {Ctrl+,}",
                                        "Show Welcome",
                                        "---",
                                        "Quit " + plintha::AppDetails::name() + " {Ctrl+Q}"}));
    // The tooltip has one line each for the name, the recognition state, the status text and the
    // warning.
    EXPECT_EQ(tray.trayIcon().toolTip(),
              QString::fromStdString(plintha::AppDetails::name() +
                                     "\nListening\nS\n⚠️ Channel publishing issues"));
    EXPECT_FALSE(tray.trayIcon().icon().isNull());

    const QMenu* liked = findAction(tray.menu(), "Song 12 — Artist")->menu();
    const auto likedLines = describeMenu(*liked);
    EXPECT_EQ(likedLines.front(), "Unlike track");
    EXPECT_EQ(likedLines[1], "> Forget track");
    // The liked row comes after the time of recognition, so it is last here, while the unmarked
    // track below ends with \"Recognized: \".
    EXPECT_EQ(likedLines.back(), "♥ Liked!" + std::string(" (disabled)"));
    EXPECT_EQ(describeMenu(*findAction(*liked, "Forget track")->menu()),
              (std::vector<std::string>{"Yes, forget it"}));
    const QMenu* plain = findAction(tray.menu(), "Song 11 — Artist")->menu();
    EXPECT_EQ(describeMenu(*plain).front(), "Like track");
    EXPECT_TRUE(describeMenu(*plain).back().starts_with("Recognized: "));
}

TEST_F(MenuBarTrayTest, AnEmptyHistoryShowsTheDisabledPlaceholderAndListeningStopsWhileRecognitionRestarts) {
    // Listening stays on while recognition is degraded, which is why the menu offers to stop
    // rather than to start.
    recognition = {.isListening = true, .isRecognitionDegraded = true};
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);
    ASSERT_TRUE(waitUntil([&] { return hasHeardTheServices(store) && !tray.menu().actions().empty(); }));

    const auto lines = describeMenu(tray.menu());

    // Only the lines down to the second separator matter here; the commands after them are covered
    // by the test above.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"Restarting listening… (disabled)", "Stop listening {Ctrl+L}",
                                        "Recognize Now {Ctrl+Shift+R}", "---", "No recent tracks (disabled)",
                                        "---"}));
    findAction(tray.menu(), "Stop listening")->trigger();
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));
    // The faked stop only records the call and leaves the status as it was, so the tooltip still
    // tells of the restart.
    EXPECT_EQ(tray.trayIcon().toolTip(),
              QString::fromStdString(plintha::AppDetails::name() +
                                     "\nRestarting listening after recognition stalled (amber dot)"));
}

TEST_F(MenuBarTrayTest, ItemsSendTheirActionsAndTheMenuFollowsTheServices) {
    history.push_back(listen(1));
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);
    ASSERT_TRUE(waitUntil(
        [&] { return hasHeardTheServices(store) && findAction(tray.menu(), "Song 1 — Artist") != nullptr; }));

    // The default status is not listening, hence the item to start.
    findAction(tray.menu(), "Start listening")->trigger();
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));
    // Looked up again instead of kept from before: each render clears the menu and deletes the
    // track submenus, so an older pointer may be dangling.
    findAction(*findAction(tray.menu(), "Song 1 — Artist")->menu(), "Like track")->trigger();
    // Waiting after each trigger fixes the order of the two recorded calls.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 2; }));
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"start", "like Song 1"}));

    // A running one-shot recognition turns \"Recognize Now\" into \"Cancel Recognition\", while
    // the tooltip keeps saying that it is listening.
    changeRecognition({.isListening = true, .isOneShotRunning = true, .statusText = "S"});
    ASSERT_TRUE(waitUntil([&] { return findAction(tray.menu(), "Stop listening") != nullptr; }));
    EXPECT_NE(findAction(tray.menu(), "Cancel Recognition"), nullptr);
    EXPECT_EQ(tray.trayIcon().toolTip(),
              QString::fromStdString(plintha::AppDetails::name() + "\nListening\nS"));
}

TEST_F(MenuBarTrayTest, RendersTheStateItIsGivenAndTheKeyboardChoosesItsItems) {
    history.push_back(listen(1));
    // A reference into the vector, so the history must not grow from here on.
    const auto& song = history[0];
    // The services hold the same values as the state given to the store below; otherwise their
    // answers would change the menu while the keys are being pressed.
    recognition = {.isListening = true};
    updateStatus = MenuBarUpdateStatus::installable("2.1");
    const ChannelTrackActionProvider::ChannelActions bluesky{
        .instanceID = {"bluesky"},
        .channelID = ChannelType::bluesky,
        .channelName = "Bluesky",
        .actions = {{.id = "post",
                     .label = ChannelTrackAction::fixedLabel("Post to Bluesky"),
                     .isAvailable = [](const TrackWithContext&) { return true; },
                     .perform = [this](const TrackWithContext& track,
                                       std::stop_token) { recorder.record("post " + track.track.title); }}},
        .enrichmentState = ChannelEnrichmentState::completed};
    MenuBarFeature feature;
    // The feature is given the channel's actions directly, matching those in the state, so no real
    // channel is needed.
    feature.channelActions = [&](const TrackWithContext&) { return std::vector{bluesky}; };
    // An action is identified by listen, channel instance and action name together; the label is
    // filed under the same key.
    const TrackActionID post{song.listen.id, {"bluesky"}, "post"};
    platform::Store<MenuBarFeature> store(
        MenuBarFeature::State{.recentTracks = {song},
                              .channelActions = {{song.listen.id, {{bluesky}}}},
                              .actionLabels = {{post, "Post to Bluesky"}},
                              .recognition = recognition,
                              .updateStatus = MenuBarUpdateStatus::installable("2.1")},
        feature);

    MenuBarTray tray(store);

    // No wait is needed, as the constructor has already rendered the given state. The shortcut
    // service has not been heard yet, so \"Recognize Now\" stands without braces.
    EXPECT_EQ(describeMenu(tray.menu()),
              (std::vector<std::string>{"Stop listening {Ctrl+L}", "Recognize Now", "---",
                                        "Install Version 2.1", "---", "[Recent Tracks]", "> Song 1 — Artist",
                                        "---", "Show History {Ctrl+Y}", "Configure Channels {Ctrl+0}",
                                        "Settings… {Ctrl+,}", "Show Welcome", "---",
                                        "Quit " + plintha::AppDetails::name() + " {Ctrl+Q}"}));

    tray.menu().popup(QPoint(0, 0));
    // Separators are skipped, so three steps pass \"Stop listening\" and \"Recognize Now\" and end
    // on \"Install Version 2.1\", which asks for an update check.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(&tray.menu(), Qt::Key_Down);
    QTest::keyClick(&tray.menu(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));

    tray.menu().popup(QPoint(0, 0));
    // The fourth step passes over the separator and the section heading to the track, whose
    // submenu the Right key opens.
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(&tray.menu(), Qt::Key_Down);
    QTest::keyClick(&tray.menu(), Qt::Key_Right);
    // Fetched only after popup(), because opening the menu may render it anew and replace the
    // submenu.
    QMenu* submenu = findAction(tray.menu(), "Song 1 — Artist")->menu();
    ASSERT_TRUE(submenu->isVisible());
    // Opening by key has already selected \"Like track\". Two steps down pass \"Forget track\"
    // and, beyond the headings, reach \"Post to Bluesky\".
    for (int step = 0; step < 2; ++step)
        QTest::keyClick(submenu, Qt::Key_Down);
    QTest::keyClick(submenu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 2; }));

    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"check for updates", "post Song 1"}));
}

TEST_F(MenuBarTrayTest, WhatsNewOpensTheReleaseNotesAgain) {
    // Set before the store is made, since the update service in this fixture never announces a
    // change.
    updateStatus.hasReleaseNotes = true;
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);
    ASSERT_TRUE(waitUntil([&] { return findAction(tray.menu(), "What's New") != nullptr; }));
    findAction(tray.menu(), "What's New")->trigger();
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"release notes"});
}

TEST_F(MenuBarTrayTest, TheHelpSubmenuOpensItsPagesWithTheBundleIdentifier) {
    std::vector<std::string> opened;
    // Laid over the fixture's dependencies for this test alone. `opened` is declared before it
    // because the opener writes to it by reference.
    const platform::DependencyScope site{[&opened](platform::DependencyValues& values) {
        values.set<plintha::OpeningAddressesKey>(plintha::Opening::Addresses{
            .storePage = "", .feedbackEmail = "", .forum = "https://forum.example.org"});
        // Reports success without opening anything, so no browser starts during the test.
        values.set<plintha::UrlOpenerKey>([&opened](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }};
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);
    ASSERT_TRUE(waitUntil([&] { return hasHeardTheServices(store) && !tray.menu().actions().empty(); }));

    const auto* help = findAction(tray.menu(), "Help");
    ASSERT_NE(help, nullptr);
    // Without a website, documentation site or feedback address only the forum is there.
    EXPECT_EQ(describeMenu(*help->menu()), std::vector<std::string>{"Visit the forum"});
    findAction(*help->menu(), "Visit the forum")->trigger();
    // The address joins the configured forum, a fixed path and the application's identifier as
    // `ref`.
    EXPECT_EQ(opened, std::vector<std::string>{"https://forum.example.org/c/orvell/13?ref=" +
                                               plintha::AppDetails::idString()});
}

TEST_F(MenuBarTrayTest, AnAmpersandInATitleIsShownAsWritten) {
    history.push_back(listen(1));
    history[0].track.title = "Rock & Roll";
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);

    // The action's text holds the doubled ampersand that menuText() makes; Qt draws the pair as a
    // single one.
    ASSERT_TRUE(waitUntil([&] { return findAction(tray.menu(), "Rock && Roll — Artist") != nullptr; }));
}

} // namespace
} // namespace orvell
