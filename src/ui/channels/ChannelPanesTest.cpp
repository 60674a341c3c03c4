/*
 * Drives the panes made by makeChannelPane through their visible widgets and checks what they
 * show, store and send. The fixture records the sent actions and supplies an in-memory keychain
 * and a fake health service; tests add further fakes in nested scopes before they create a pane.
 * Input usually goes through key and mouse events. Results that arrive later are awaited with
 * waitUntil, and two tests destroy a pane in the middle of its work to see that the work still
 * finishes.
 */
#include "ui/channels/ChannelPane.h"

#include "core/channels/files/ExportFolderClient.h"
#include "core/channels/files/ExportListensClient.h"
#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/files/ExportsFolderAccessKey.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/channels/shortcuts/ShortcutsTool.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "core/features/channelpanes/TokenPaneFeature.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "ui/channels/testing/ChannelsWindowTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using testing::visibleWithText;
using testing::waitUntil;

using namespace std::chrono_literals;

class ChannelPanesTest : public ::testing::Test {
protected:
    // Goes through the factory, so each test also covers the choice of class for its type. The
    // actions land in `sent` and are not applied to anything: a test that wants the pane to see a
    // changed instance has to call present again.
    std::unique_ptr<ChannelPane> pane(ChannelType type) {
        return makeChannelPane(type,
                               [this](const ChannelsTabFeature::Action& action) { sent.push_back(action); });
    }

    // The folder is created before its bookmark is stored under the setting the exports access
    // reads. Tests call this before making the pane, so that the pane finds a folder already
    // chosen.
    void grantExportFolder() {
        std::filesystem::create_directories(exports);
        platform::dependency<platform::UserDefaultsKey>()->set(ExportsFolderAccess::settingKey,
                                                               ExportsFolderAccess::bookmark(exports));
    }

    std::unique_ptr<ChannelPane> shownFilesPane() {
        auto files = pane(ChannelType::files);
        files->show();
        files->present({.instanceID = {"files"},
                        .channelType = ChannelType::files,
                        .displayName = "Local Files",
                        .isEnabled = true},
                       {});
        return files;
    }

    // Comes before the other members because widgets, and the dialogs they open, need a running Qt
    // application for their whole life.
    plintha::QtTestApplication application;
    std::vector<ChannelsTabFeature::Action> sent;
    std::set<ChannelInstanceID> broken;
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    // Lies directly under the home folder, which is what lets the pane shorten it to `~/Exports`.
    std::filesystem::path exports = std::filesystem::path(std::getenv("HOME")) / "Exports";
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::KeychainKey>(keychain);
        // `observe` discards the callback, so this service never announces a change. A test that
        // needs the health banner must fill `broken` before it calls present.
        values.set<ChannelHealthServiceClientKey>(
            {.brokenInstances = [this] { return broken; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .lastErrors = [] { return std::map<ChannelInstanceID, std::string>{}; }});
    }};
};

// The stored values are deliberately not the plain words: "no" leaves JSONL checked and "TRUE"
// leaves CSV unchecked, so neither is read as a loosely spelled boolean.
TEST_F(ChannelPanesTest, TheFilesPaneShowsTheHomeFolderShortAndTheFormatsByTheChannelsRule) {
    grantExportFolder();
    auto files = pane(ChannelType::files);
    files->show();
    ChannelInstance instance{.instanceID = {"files"},
                             .channelType = ChannelType::files,
                             .displayName = "Local Files",
                             .isEnabled = true,
                             .config = {{"exportJSONL", "no"}, {"exportCSV", "TRUE"}}};
    files->present(instance, {});
    EXPECT_NE(visibleWithText<QLabel>(*files, "Location: ~/Exports"), nullptr);
    auto* jsonl = visibleWithText<QCheckBox>(*files, "JSONL");
    auto* csv = visibleWithText<QCheckBox>(*files, "CSV");
    ASSERT_NE(jsonl, nullptr);
    EXPECT_TRUE(jsonl->isChecked());
    EXPECT_FALSE(csv->isChecked());
    // Space clears the checked box, so the pane sends one update with "false", whatever odd value
    // was stored before.
    QTest::keyClick(jsonl, Qt::Key_Space);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChannelsTabFeature::Action(ChannelsTabFeature::UpdateConfig{"exportJSONL", "false"}));
}

TEST_F(ChannelPanesTest, TheFilesPaneSaysWhyAChosenFolderWasRefused) {
    std::filesystem::create_directories(exports);
    const auto link = exports.parent_path() / "Exports-link";
    // Removes a link left by an earlier run, since creating a link over an existing one throws.
    // Removing a path that does not exist is no error.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(exports, link);
    auto files = pane(ChannelType::files);
    files->show();
    files->present({.instanceID = {"files"}, .channelType = ChannelType::files, .isEnabled = true}, {});
    const auto access = platform::dependency<ExportsFolderAccessKey>();
    const auto reason = "This folder is a link. Choose the folder it points to.";

    // The function passed in answers in place of a folder dialog. The pane is not touched here, so
    // the reason can appear in it only if the pane follows the shared access object.
    access->requestFolderAccess([&] { return link; });
    EXPECT_NE(visibleWithText<QLabel>(*files, reason), nullptr);

    // An accepted folder must also take away the reason for the earlier refusal.
    access->requestFolderAccess([&] { return exports; });
    EXPECT_EQ(visibleWithText<QLabel>(*files, reason), nullptr);
}

// The folder the dialog proposes can be taken as it stands; one the user passes over is not left
// behind.
TEST_F(ChannelPanesTest, TheExportFolderDialogAcceptsTheFolderItProposes) {
    const auto proposed =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Orvell");
    // Clears the proposed folder first, so that the existence checks below speak about this run.
    QDir(proposed).removeRecursively();
    // The dialog is modal and the click that opens it does not return until it closes. The answer
    // is therefore queued before the click, and the zero timer fires inside the dialog's own event
    // loop.
    const auto answerDialog = [](bool accept) {
        QTimer::singleShot(0, [accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QPushButton* select = nullptr;
            // Finds the accept button by its caption. Its enabled state is the point of the test:
            // the proposed folder has to be selectable without any further step.
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == "Select Folder") select = button;
            }
            ASSERT_NE(select, nullptr);
            EXPECT_TRUE(select->isEnabled());
            accept ? select->click() : dialog->reject();
        });
    };
    auto files = shownFilesPane();
    // First round: rejecting the dialog must leave no folder on disk, even if one was created so
    // that it could be proposed.
    answerDialog(false);
    QTest::mouseClick(visibleWithText<QPushButton>(*files, "Change Folder…"), Qt::LeftButton);
    EXPECT_FALSE(QDir(proposed).exists());

    answerDialog(true);
    QTest::mouseClick(visibleWithText<QPushButton>(*files, "Change Folder…"), Qt::LeftButton);
    EXPECT_TRUE(QDir(proposed).exists());
    // The expected label is built relative to the home folder, so the test does not depend on
    // where the documents folder lies.
    EXPECT_NE(visibleWithText<QLabel>(*files, "Location: ~/" + QDir::home().relativeFilePath(proposed)),
              nullptr);
}

TEST_F(ChannelPanesTest, AFailedRegenerationIsShown) {
    grantExportFolder();
    // Replaces one function of the test client with one that throws. The scope is opened before
    // the pane is made and stays open until the test ends.
    platform::DependencyScope failing([](platform::DependencyValues& values) {
        auto listens = ExportListensClientKey::testValue();
        listens.listenMonths = []() -> std::vector<std::string> {
            throw std::runtime_error("database is locked");
        };
        values.set<ExportListensClientKey>(listens);
    });
    auto files = shownFilesPane();
    auto* regenerate = visibleWithText<QPushButton>(*files, "Regenerate all files");
    ASSERT_NE(regenerate, nullptr);
    QTest::mouseClick(regenerate, Qt::LeftButton);
    // The failure may reach the pane only after the click has returned, so the label is awaited.
    // Afterwards the button must be usable again for another attempt.
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QLabel>(*files, "database is locked") != nullptr; }));
    EXPECT_TRUE(regenerate->isEnabled());
}

// Releases the work it holds back when the test says so; one that is never released gives up
// after a while, so a program that stopped turning its event loop fails instead of hanging.
class HeldWork {
public:
    // Marks itself as waiting under the same lock the condition uses, so a test that sees
    // isWaiting knows the work has got this far. The predicate covers a release that came earlier
    // and spurious wake-ups; after ten seconds without release it throws.
    void waitForRelease() {
        std::unique_lock lock(mutex_);
        isWaiting_ = true;
        if (!released_.wait_for(lock, 10s, [this] { return isReleased_; }))
            throw std::runtime_error("the held work was never released");
    }
    // The flag is set under the lock and is never reset, so one call frees present and future
    // waiters alike. Notifying after the lock is dropped lets a woken thread take it at once.
    void release() {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }
    bool isWaiting() {
        std::lock_guard lock(mutex_);
        return isWaiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool isWaiting_ = false;
    bool isReleased_ = false;
};

TEST_F(ChannelPanesTest, LeavingTheFilesPaneWhileItRegeneratesNeitherStopsTheProgramNorTheRewrite) {
    grantExportFolder();
    const auto access = platform::dependency<ExportsFolderAccessKey>();
    HeldWork held;
    platform::DependencyScope slow([&](platform::DependencyValues& values) {
        auto listens = ExportListensClientKey::testValue();
        // Holds the rewrite at its first query. The one month it then returns has no tracks, yet
        // is enough to make the rewrite produce a file whose name the test can wait for.
        listens.listenMonths = [&held] {
            held.waitForRelease();
            return std::vector<std::string>{"2026-01"};
        };
        listens.monthTracks = [](platform::Date, platform::Date, const std::optional<platform::UUID>&,
                                 const ChannelInstanceID&) { return std::vector<TrackWithContext>{}; };
        values.set<ExportListensClientKey>(listens);
        values.set<ExportFolderClientKey>(ExportFolderClient::over(*access));
        values.set<ActiveEnrichmentChannelTypesClientKey>(
            {.fetch = [] { return std::vector<ChannelType>{}; }});
    });
    auto files = shownFilesPane();
    QTest::mouseClick(visibleWithText<QPushButton>(*files, "Regenerate all files"), Qt::LeftButton);
    // Destroying the pane earlier might catch the rewrite before it began, and the test would then
    // prove nothing about work in progress.
    ASSERT_TRUE(waitUntil([&] { return held.isWaiting(); }));

    bool timerFired = false;
    // Queued before the pane is destroyed, and the release depends on it. If the destructor
    // blocked until the rewrite ended, the timer could not fire, the held work would give up and
    // no file would appear.
    QTimer::singleShot(0, [&] {
        timerFired = true;
        held.release();
    });
    files.reset();
    // The file is written after the pane is gone, so its existence shows that the rewrite did not
    // end with the pane.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(exports / "tracks-2026-01.jsonl"); }));
    EXPECT_TRUE(timerFired);
}

TEST_F(ChannelPanesTest, LeavingTheRockskyPaneDuringVerifyNeitherStopsTheProgramNorThePublishingPass) {
    platform::TestHttpServer server;
    HeldWork held;
    server.server().Get("/1/validate-token", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"valid": true, "user_name": "dj"})", "application/json");
    });
    // Keeps the request open until the test releases it, which in turn keeps the publishing pass
    // inside its HTTP call.
    server.server().Post("/1/submit-listens", [&held](const httplib::Request&, httplib::Response& response) {
        held.waitForRelease();
        response.set_content("{}", "application/json");
    });
    const ChannelInstanceID id{"rocksky"};
    // Marks the instance as failing before present, because the "Verify" button sits in the banner
    // and the banner shows only for failing instances.
    broken = {id};
    // Atomic because the pass sets it on a different thread from the test. The pass blocks in its
    // request until the test's event loop releases it, so the two cannot share a thread.
    std::atomic<bool> passEnded = false;
    platform::DependencyScope services([&](platform::DependencyValues& values) {
        // Points the client at the local server, so the token check gets its answer from the
        // handler above and the pass can follow.
        values.set<RockskyClientKey>(RockskyClient::live(
            {.submission = server.baseUrl(), .xrpc = server.baseUrl(), .web = server.baseUrl()},
            ChannelKeychain(id)));
        values.set<PublishingPassClientKey>(
            {.processInstance = [&passEnded, url = server.baseUrl()](const ChannelInstanceID&) {
                httplib::Client(url).Post("/1/submit-listens");
                passEnded = true;
            }});
    });
    // Stored before the pane is presented, so that the check has a token to work with.
    ChannelKeychain(id).set("stored-token", "userToken");
    auto rocksky = pane(ChannelType::rocksky);
    rocksky->show();
    rocksky->present({.instanceID = id, .channelType = ChannelType::rocksky, .isEnabled = true}, {});
    QTest::mouseClick(visibleWithText<QPushButton>(*rocksky, "Verify"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return held.isWaiting(); }));

    bool firedDuringThePass = false;
    // Notes whether the pass was still running when the event loop turned, then lets it go. A
    // destructor that waited for the pass would keep this timer from firing while the pass is
    // held.
    QTimer::singleShot(0, [&] {
        firedDuringThePass = !passEnded;
        held.release();
    });
    rocksky.reset();
    ASSERT_TRUE(waitUntil([&] { return passEnded.load(); }));
    EXPECT_TRUE(firedDuringThePass);
}

TEST_F(ChannelPanesTest, TestConnectionTakesNoClicksWhileItRunsThenShowsItsCheckMark) {
    // The token and the name are both stored, so the pane opens as connected and offers "Test
    // Connection" instead of a token field.
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("stored-token", "userToken");
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("rj", "username");
    auto listenBrainz = pane(ChannelType::listenbrainz);
    listenBrainz->show();
    listenBrainz->present(
        {.instanceID = {"listenbrainz"}, .channelType = ChannelType::listenbrainz, .isEnabled = true}, {});
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(*listenBrainz, "Test Connection"); }));
    auto* test = visibleWithText<QPushButton>(*listenBrainz, "Test Connection");
    QTest::mouseClick(test, Qt::LeftButton);
    // Checked right after the click with no event loop turn in between: the button has to refuse a
    // second click immediately. Its icon is set in this state as well.
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(test->icon().isNull());

    const auto clock =
        std::dynamic_pointer_cast<platform::TestClock>(platform::dependency<platform::ClockKey>());
    // The clock moves only when told to. Waiting until something sleeps on it ensures that the
    // advance reaches a sleeper already there; advancing earlier would leave a later sleeper
    // waiting for time that never comes.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(TokenPaneFeature::minimumTestDuration);
    ASSERT_TRUE(waitUntil([&] { return test->text() == "Connection OK"; }));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_FALSE(test->icon().isNull());
}

TEST_F(ChannelPanesTest, DisplayNamesAreCutAtThirtyCharactersNeverInsideOne) {
    auto server = pane(ChannelType::lbCompatible);
    server->show();
    server->present({.instanceID = {"lb"}, .channelType = ChannelType::lbCompatible, .displayName = "Koito"},
                    {});
    auto* name = server->findChildren<QLineEdit*>().at(0);
    // With 29 letters the emoji is the thirtieth character, although it takes two UTF-16 units and
    // brings the string to 31. It must stay whole, and the "b" after it is cut.
    const auto aaa = QString(29, 'a');
    name->setFocus();
    name->selectAll();
    name->insert(aaa + "😀b");
    EXPECT_EQ(name->text(), aaa + "😀");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(),
              ChannelsTabFeature::Action(ChannelsTabFeature::UpdateDisplayName{(aaa + "😀").toStdString()}));

    // Twenty emoji are 40 UTF-16 units but only 20 characters. A limit that counted units would
    // cut this text, so it has to come through unchanged.
    const auto emoji = QString("😀").repeated(20);
    name->selectAll();
    name->insert(emoji);
    EXPECT_EQ(name->text(), emoji);
}

TEST_F(ChannelPanesTest, AMalojaKeyIsStoredAndAFailedRemovalKeepsItConfigured) {
    auto maloja = pane(ChannelType::maloja);
    maloja->show();
    const ChannelInstance instance{.instanceID = {"maloja"},
                                   .channelType = ChannelType::maloja,
                                   .displayName = "Maloja",
                                   .isEnabled = true,
                                   .config = {{"baseURL", "https://maloja.example"}}};
    maloja->present(instance, {});
    // The second line edit of the pane is the key field. The index follows the order of creation,
    // so a new field placed before it would shift it.
    auto* key = maloja->findChildren<QLineEdit*>().at(1);
    // The blanks at both ends are typed on purpose: the stored key must be without them.
    QTest::keyClicks(key, " secret-key ");
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"maloja"}).string("apiKey"), "secret-key");
    ASSERT_NE(visibleWithText<QLabel>(*maloja, "API key configured"), nullptr);
    EXPECT_EQ(sent.back(), ChannelsTabFeature::Action(ChannelsTabFeature::AuthCompleted{}));

    // Switched on only after the key was stored, so that of the two keychain changes the removal
    // alone fails. The pane must then go on showing the key as configured and send nothing.
    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    const auto sentBefore = sent.size();
    QTest::mouseClick(visibleWithText<QPushButton>(*maloja, "Disconnect"), Qt::LeftButton);
    EXPECT_NE(visibleWithText<QLabel>(*maloja, "API key configured"), nullptr);
    EXPECT_EQ(sent.size(), sentBefore);
}

TEST_F(ChannelPanesTest, AMalojaKeyWithALineBreakIsRefused) {
    auto maloja = pane(ChannelType::maloja);
    maloja->show();
    maloja->present({.instanceID = {"maloja"},
                     .channelType = ChannelType::maloja,
                     .displayName = "Maloja",
                     .isEnabled = true,
                     .config = {{"baseURL", "https://maloja.example"}}},
                    {});
    auto* key = maloja->findChildren<QLineEdit*>().at(1);
    // The text is set directly, because typing the control characters as keys would act on the
    // field instead of entering them.
    key->setText("secret\r\nkey");
    QTest::keyClick(key, Qt::Key_Return);
    // Refusal means nothing reaches the keychain, not even a shortened key, and the user is told
    // why.
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"maloja"}).string("apiKey"), std::nullopt);
    EXPECT_NE(
        visibleWithText<QLabel>(
            *maloja,
            "The token contains a line break or another control character. Paste it again without them."),
        nullptr);
}

TEST_F(ChannelPanesTest, VerifyOnAFailingTokenChannelChecksTheTokenAndRunsAPublishingPass) {
    // Set before present, which is when the frame reads the health for the first time.
    broken = {ChannelInstanceID{"listenbrainz"}};
    std::vector<std::string> passes;
    platform::DependencyScope publishing([&](platform::DependencyValues& values) {
        // Records the instance ids instead of publishing, so the test can tell that exactly one
        // pass ran and for which channel.
        values.set<PublishingPassClientKey>(
            {.processInstance = [&](const ChannelInstanceID& id) { passes.push_back(id.rawValue); }});
    });
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("stored-token", "userToken");
    auto listenBrainz = pane(ChannelType::listenbrainz);
    listenBrainz->show();
    listenBrainz->present({.instanceID = {"listenbrainz"},
                           .channelType = ChannelType::listenbrainz,
                           .displayName = "ListenBrainz",
                           .isEnabled = true},
                          {});
    auto* verify = visibleWithText<QPushButton>(*listenBrainz, "Verify");
    ASSERT_NE(verify, nullptr);
    QTest::mouseClick(verify, Qt::LeftButton);
    EXPECT_FALSE(verify->isEnabled());
    // The button becomes enabled only when the check calls its completion callback, so this also
    // waits for the pass recorded below.
    ASSERT_TRUE(waitUntil([&] { return verify->isEnabled(); }));
    EXPECT_EQ(passes, std::vector<std::string>{"listenbrainz"});
}

// One case of the text test: an instance and the captions that must be visible once it is
// presented. A list names what has to be there and does not rule out other texts; an empty list
// checks nothing.
struct PaneTexts {
    ChannelInstance instance;
    std::vector<QString> checkBoxes;
    std::vector<QString> buttons;
    std::vector<QString> labels;
};

TEST_F(ChannelPanesTest, EachPaneShowsItsOwnTexts) {
    // The labels are compared with their source text, so hints appear here with their Markdown and
    // not as rendered. Instances without a display name show that the title then comes from the
    // channel type.
    const std::vector<PaneTexts> cases{
        {{.instanceID = {"listenbrainz"}, .channelType = ChannelType::listenbrainz, .isEnabled = true},
         {"Enable ListenBrainz scrobbling"},
         {"Save Token"},
         {"ListenBrainz", "User Token",
          "Enter your ListenBrainz user token below. You can find it on your [ListenBrainz settings "
          "page](https://listenbrainz.org/settings/)."}},
        {{.instanceID = {"rocksky"}, .channelType = ChannelType::rocksky, .isEnabled = true},
         {"Enable Rocksky scrobbling"},
         {"Save Key"},
         {"Rocksky", "API Key",
          "Scrobble your recognized tracks to Rocksky. [Learn "
          "more…](https://orvell.app/orvell/channel-rocksky/)"
          "\n\nTrack details from Rocksky are only fetched and stored while this channel is active.",
          "Enter your Rocksky API key below. You can find it on your [Rocksky API Applications "
          "page](https://rocksky.app/apikeys)."}},
        {{.instanceID = {"c"},
          .channelType = ChannelType::customRocksky,
          .displayName = "Home",
          .isEnabled = true,
          .config = {{"baseURL", "https://scrobble.example.com"}}},
         {"Enable Home scrobbling"},
         {"Save Key"},
         {"Home", "Display Name", "ListenBrainz-compatible API URL", "XRPC API URL (optional)",
          "Enter the scrobbling URL (e.g., https://scrobble.example.com). The XRPC API URL is only needed "
          "for "
          "track links (e.g., https://api.example.com).",
          "Enter your API key to connect to Home.", "API Key",
          "Scrobble your recognized tracks to a custom Rocksky instance. [Learn "
          "more…](https://orvell.app/orvell/channel-rocksky-compatible/)"}},
        {{.instanceID = {"k"},
          .channelType = ChannelType::lbCompatible,
          .displayName = "Koito",
          .isEnabled = true,
          .config = {{"baseURL", "https://koito.example.com/apis/listenbrainz"}}},
         {"Enable Koito scrobbling"},
         {"Save Token"},
         {"Koito", "API Base URL", "Enter your user token to connect to Koito.", "User Token",
          "Scrobble your recognized tracks to a ListenBrainz-compatible service (e.g., Koito, "
          "multi-scrobbler). "
          "[Learn more…](https://orvell.app/orvell/channel-listenbrainz-compatible/)"}},
        {{.instanceID = {"maloja"},
          .channelType = ChannelType::maloja,
          .isEnabled = true,
          .config = {{"baseURL", "https://maloja.example.com"}}},
         {"Enable Maloja scrobbling"},
         {"Save API Key"},
         {"Maloja", "API Key"}},
        // The link panes keep their own title whatever the instance is called, enabled or not.
        {{.instanceID = {"apple"}, .channelType = ChannelType::appleMusic, .displayName = "Mine"},
         {"Enable Apple Music actions"},
         {},
         {"Apple Music",
          "When enabled, recognized tracks will show an *Open in Apple Music* action in their menu (if the "
          "track "
          "is known to Apple Music). [Learn more…](https://orvell.app/orvell/channel-apple-music/)"}},
        {{.instanceID = {"deezer"},
          .channelType = ChannelType::deezer,
          .displayName = "Mine",
          .isEnabled = true},
         {"Enable Deezer actions"},
         {},
         {"Deezer",
          "When enabled, recognized tracks will show an *Open in Deezer* action in their menu (if the track "
          "is "
          "found on Deezer). No Deezer account required.[Learn "
          "more…](https://orvell.app/orvell/channel-deezer/)"
          "\n\nTrack details from Deezer are only fetched and stored while this channel is active."}},
    };
    // A fresh pane is made per case, so no text can linger from the one before. The instance id
    // goes into the failure message to tell the cases apart.
    for (const auto& [instance, checkBoxes, buttons, labels] : cases) {
        auto shown = pane(instance.channelType);
        shown->show();
        shown->present(instance, {});
        const auto name = instance.instanceID.rawValue;
        for (const auto& text : checkBoxes)
            EXPECT_NE(visibleWithText<QCheckBox>(*shown, text), nullptr)
                << name << ": " << text.toStdString();
        for (const auto& text : buttons)
            EXPECT_NE(visibleWithText<QPushButton>(*shown, text), nullptr)
                << name << ": " << text.toStdString();
        for (const auto& text : labels)
            EXPECT_NE(visibleWithText<QLabel>(*shown, text), nullptr) << name << ": " << text.toStdString();
    }
}

// Finds the label by its accessible name, since its text is the account name itself. Returns null
// while no account is shown, which lets the tests wait for it.
QLabel* accountName(QWidget& pane) {
    for (auto* label : pane.findChildren<QLabel*>()) {
        if (label->accessibleName() == "Connected as" && label->isVisibleTo(&pane)) return label;
    }
    return nullptr;
}

// The name comes from the service: it is escaped in the label and percent-encoded in the address,
// so it can neither add markup nor point the link elsewhere.
TEST_F(ChannelPanesTest, ConnectedAccountNamesLinkToTheirProfileSafely) {
    // Both instances get the same hostile-looking name, so the two panes can be compared: one
    // links it, the other shows it as it is.
    for (const auto* id : {"rocksky", "custom"}) {
        ChannelKeychain(ChannelInstanceID{id}).set("token", "userToken");
        ChannelKeychain(ChannelInstanceID{id}).set("dj <b>x</b>/../admin", "username");
    }
    auto rocksky = pane(ChannelType::rocksky);
    rocksky->show();
    rocksky->present({.instanceID = {"rocksky"}, .channelType = ChannelType::rocksky, .isEnabled = true}, {});
    ASSERT_TRUE(waitUntil([&] { return accountName(*rocksky) != nullptr; }));
    EXPECT_EQ(accountName(*rocksky)->textFormat(), Qt::RichText);
    // In the address a space becomes %20 and each slash %2F, so `/../` stays part of one path
    // segment. In the visible text the angle brackets become entities and the slashes remain.
    EXPECT_EQ(accountName(*rocksky)->text(),
              R"(<a href="https://rocksky.app/profile/dj%20%3Cb%3Ex%3C%2Fb%3E%2F..%2Fadmin">)"
              R"(dj &lt;b&gt;x&lt;/b&gt;/../admin</a>)");

    auto custom = pane(ChannelType::customRocksky);
    custom->show();
    custom->present({.instanceID = {"custom"},
                     .channelType = ChannelType::customRocksky,
                     .displayName = "Home",
                     .isEnabled = true,
                     .config = {{"baseURL", "https://scrobble.example.com"}}},
                    {});
    ASSERT_TRUE(waitUntil([&] { return accountName(*custom) != nullptr; }));
    // A custom server yields no profile link here, so the label is plain text and the name needs
    // no escaping: the tags show as typed.
    EXPECT_EQ(accountName(*custom)->textFormat(), Qt::PlainText);
    EXPECT_EQ(accountName(*custom)->text(), "dj <b>x</b>/../admin");
}

TEST_F(ChannelPanesTest, TheCustomRockskyPaneChecksItsXRPCAddressItself) {
    auto custom = pane(ChannelType::customRocksky);
    custom->show();
    ChannelInstance instance{.instanceID = {"custom"},
                             .channelType = ChannelType::customRocksky,
                             .displayName = "Home",
                             .isEnabled = true,
                             .config = {{"baseURL", "https://scrobble.example.com"}}};
    custom->present(instance, {});
    QLineEdit* xrpc = nullptr;
    // Picks the field by its accessible name, which does not depend on how many fields stand
    // before it.
    for (auto* field : custom->findChildren<QLineEdit*>()) {
        if (field->accessibleName() == "XRPC API URL (optional)") xrpc = field;
    }
    ASSERT_NE(xrpc, nullptr);
    // Replaces the whole text and presses Return, the step at which the pane checks the address
    // and sends it.
    const auto commit = [&](const QString& text) {
        xrpc->setFocus();
        xrpc->setText(text);
        QTest::keyClick(xrpc, Qt::Key_Return);
    };
    const auto error = [&] {
        return visibleWithText<QLabel>(*custom, "Enter a valid http:// or https:// URL");
    };

    // One address has a scheme that is not accepted, the other a valid scheme but no host. Both
    // must show the message and send nothing.
    for (const auto* refused : {"ftp://api.example.com", "https://"}) {
        commit(refused);
        EXPECT_NE(error(), nullptr) << refused;
        EXPECT_TRUE(sent.empty()) << refused;
        // The refused address stays for the user to mend, also when the window hands the pane its state.
        custom->present(instance, {});
        EXPECT_EQ(xrpc->text(), refused);
    }

    // The surrounding blanks are removed, while the upper-case letters and the trailing slash are
    // sent as entered. The accepted address also clears the message.
    commit(" HTTPS://API.example.com/ ");
    EXPECT_EQ(error(), nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChannelsTabFeature::Action(
                           ChannelsTabFeature::UpdateConfig{"xrpcBaseURL", "HTTPS://API.example.com/"}));

    // The test plays the window's part and hands the stored address back, so that clearing the
    // field is a change. The empty text is then accepted, because this address is optional.
    instance.config["xrpcBaseURL"] = "HTTPS://API.example.com/";
    custom->present(instance, {});
    commit("");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], ChannelsTabFeature::Action(ChannelsTabFeature::UpdateConfig{"xrpcBaseURL", ""}));
}

class ShortcutsPaneTest : public ChannelPanesTest {
protected:
    // The temporary stream closes at the end of its statement, so the script is complete before it
    // is made executable and run. A second call overwrites the file, and the next run of the tool
    // behaves differently.
    void writeTool(const std::string& script) {
        std::ofstream(tool) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }

    // Returns every match, because several sections carry a button with the same caption and the
    // tests count them. isVisibleTo judges visibility relative to the pane, whether or not the
    // pane itself is on screen.
    std::vector<QPushButton*> visibleButtons(QWidget& root, const QString& text) {
        std::vector<QPushButton*> found;
        for (auto* button : root.findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(&root)) found.push_back(button);
        }
        return found;
    }

    QComboBox* picker(QWidget& root, const QString& label) {
        for (auto* box : root.findChildren<QComboBox*>()) {
            if (box->accessibleName() == label && box->isVisibleTo(&root)) return box;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    // Built from the temporary folder, so it has to be declared after it.
    std::filesystem::path tool = std::filesystem::path(folder.path().toStdString()) / "shortcuts";
    std::shared_ptr<plintha::RecordingErrorHandler> errors =
        std::make_shared<plintha::RecordingErrorHandler>();
    // The path is looked up through a function that reads the member. The recording handler takes
    // the errors that a failing tool is expected to cause.
    platform::DependencyScope shortcuts{[this](platform::DependencyValues& values) {
        values.set<ShortcutsToolKey>({.path = [this] { return tool; }});
        values.set<plintha::ErrorHandlerKey>(errors);
    }};
};

TEST_F(ShortcutsPaneTest, AFailedListShowsItsErrorWithRetryThenTheListedWorkflows) {
    writeTool("echo 'the tool is broken' >&2; exit 1");
    auto shortcuts = pane(ChannelType::shortcuts);
    ChannelInstance instance{.instanceID = {"shortcuts"},
                             .channelType = ChannelType::shortcuts,
                             .isEnabled = true,
                             .config = {{"autoPublish", "true"},
                                        {"autoWorkflow", "Post to Matrix"},
                                        {"manualWorkflow", "Gone"},
                                        {"onLikeWorkflow", "log to journal"}}};
    shortcuts->present(instance, {});
    shortcuts->show();
    // The pane runs the tool in its own time, so the outcome is awaited. Each of the five workflow
    // choices then offers "Retry" in place of its picker.
    ASSERT_TRUE(waitUntil([&] { return visibleButtons(*shortcuts, "Retry").size() == 5; }));
    EXPECT_EQ(picker(*shortcuts, "Workflow"), nullptr);
    bool showsError = false;
    for (auto* label : shortcuts->findChildren<QLabel*>())
        showsError |= label->isVisibleTo(shortcuts.get()) && label->text().contains("the tool is broken");
    EXPECT_TRUE(showsError);

    writeTool("printf 'Log to Journal\\nPost to Matrix\\n'");
    // Pressing one of the five buttons is enough: the list is shared, so the pickers return
    // everywhere and no "Retry" is left.
    QTest::mouseClick(visibleButtons(*shortcuts, "Retry").front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker(*shortcuts, "On Like") != nullptr; }));
    EXPECT_TRUE(visibleButtons(*shortcuts, "Retry").empty());
    // Refresh sits under the automatic, the manual and the forget pickers only.
    EXPECT_EQ(visibleButtons(*shortcuts, "Refresh list of workflows").size(), 3u);

    auto* automatic = picker(*shortcuts, "Workflow");
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->currentText(), "Post to Matrix");
    // A stored name the tool does not list, letter case included, is kept and flagged.
    auto* onLike = picker(*shortcuts, "On Like");
    EXPECT_EQ(onLike->currentText(), "log to journal");
    // It is not offered among the choices.
    auto* choices = qobject_cast<QListView*>(onLike->view());
    ASSERT_NE(choices, nullptr);
    // The unlisted name is the last row of the box, present so that it can be the current text but
    // hidden in the popup. Row 0 is None, and row 1 is the first listed workflow.
    EXPECT_TRUE(choices->isRowHidden(onLike->count() - 1));
    EXPECT_FALSE(choices->isRowHidden(1));
    EXPECT_NE(visibleWithText<QLabel>(*shortcuts, "Workflow \"Gone\" not found"), nullptr);
    EXPECT_NE(visibleWithText<QLabel>(*shortcuts, "Workflow \"log to journal\" not found"), nullptr);

    // Choosing None stores the empty name.
    onLike->activated(0);
    EXPECT_EQ(sent.back(),
              ChannelsTabFeature::Action(ChannelsTabFeature::UpdateConfig{"onLikeWorkflow", ""}));

    // Only exactly "true" runs the automatic workflow: the picker goes with the switch.
    instance.config["autoPublish"] = "TRUE";
    // Of the three refresh buttons the one under the automatic picker disappears with it, which
    // leaves two.
    shortcuts->present(instance, {});
    EXPECT_EQ(visibleButtons(*shortcuts, "Refresh list of workflows").size(), 2u);
    EXPECT_FALSE(
        visibleWithText<QCheckBox>(*shortcuts, "Automatically run a workflow on new tracks")->isChecked());
}

} // namespace
} // namespace orvell
