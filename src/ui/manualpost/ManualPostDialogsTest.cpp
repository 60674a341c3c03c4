/*
 * Drives the post dialogs with real key and mouse events while fakes stand in for the channel
 * clients. A post goes from the button or the shortcut to the fake createPost or publishPost,
 * which notes it in `posted`. What follows reaches the dialog only while runUntil() runs the
 * events and the main queue, so each wait for a result goes through it. Publications are written
 * to a test database by the live persistence, so their recording is checked too.
 */
#include "ui/manualpost/ManualPostDialogs.h"

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/templateeditor/TemplateEditorView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {
namespace {

// Runs the desktop's events and the main queue until `done` holds; the deadline only bounds a
// failing test.
bool runUntil(const std::function<bool()>& done) {
    // In milliseconds. `done` is asked before the deadline is looked at, so a condition that
    // already holds succeeds without running any event.
    QDeadlineTimer deadline(15000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The cast is unchecked: this helper works only where the shared main queue is a
        // ManualMainQueue, whose work is run by drain().
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    }
    return true;
}

// Member order matters: `dialogs` is declared last and so destroyed first, while the fakes, the
// values they reach through `this` and the application still exist.
class ManualPostDialogsTest : public testing::PersistenceTest {
protected:
    ManualPostDialogsTest() {
        track = addTrack(1, "Teardrop");
        listen = addListen(2, track, now);
    }

    TrackWithContext context() const { return {.track = track, .listen = listen}; }

    // Types `text` at the end of the editor's text.
    static void typeInto(TemplateEditorView& editor, const QString& text) {
        editor.textEdit().setFocus();
        editor.textEdit().moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor.textEdit(), text);
    }

    static void clearEditor(TemplateEditorView& editor) {
        editor.textEdit().selectAll();
        QTest::keyClick(&editor.textEdit(), Qt::Key_Delete);
    }

    // Counts just the rows of the channel whose ID is that of the one entry in `instances`.
    std::int64_t storedPublications() {
        return database.queue().read([](platform::Database& db) {
            return db.fetchScalar<std::int64_t>(
                "SELECT COUNT(*) FROM channel_publications WHERE channel_id = 'bluesky'");
        });
    }

    plintha::QtTestApplication application;
    Track track;
    ListenEvent listen;
    std::mutex mutex;
    std::vector<std::string> posted;
    // Runs inside the fake publishPost before it answers, with that post's stop token; a test
    // replaces it to hold the answer back.
    std::function<void(std::stop_token)> beforeActivityPubAnswer = [](std::stop_token) {};
    std::optional<std::string> accessToken = "token";
    std::vector<ChannelInstance> instances{{.instanceID = ChannelInstanceID{"bluesky"},
                                            .channelType = ChannelType::bluesky,
                                            .displayName = "Bluesky",
                                            .config = {{"autoPost", "true"}}}};
    // The fakes read `accessToken` and `instances` at each call, not when the scope is built, so a
    // test may change them afterwards.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto bluesky = BlueskyClientKey::testValue();
        bluesky.createPost = [this](const std::string& text, std::stop_token) {
            std::lock_guard lock(mutex);
            posted.push_back("bluesky: " + text);
            return std::string("at://did:plc:alice/app.bsky.feed.post/1");
        };
        values.set<BlueskyClientKey>(bluesky);
        auto blueskyKeychain = BlueskyKeychainClientKey::testValue();
        blueskyKeychain.handle = [] { return std::optional<std::string>("alice.bsky.social"); };
        values.set<BlueskyKeychainClientKey>(blueskyKeychain);
        auto activityPub = ActivityPubClientKey::testValue();
        activityPub.publishPost = [this](const std::string&, const std::string&, const std::string& text,
                                         ActivityPubPostVisibility, const std::string&,
                                         std::stop_token stop) {
            // Called before the lock is taken, so that an answer held back does not hold the mutex
            // as well.
            beforeActivityPubAnswer(stop);
            std::lock_guard lock(mutex);
            posted.push_back("activitypub: " + text);
            return std::string("1");
        };
        values.set<ActivityPubClientKey>(activityPub);
        auto activityPubKeychain = ActivityPubKeychainClientKey::testValue();
        activityPubKeychain.accessToken = [this] { return accessToken; };
        activityPubKeychain.serverURL = [] { return std::optional<std::string>("https://mastodon.example"); };
        activityPubKeychain.serverHost = [] { return std::optional<std::string>("mastodon.example"); };
        values.set<ActivityPubKeychainClientKey>(activityPubKeychain);
        auto registry = ChannelRegistryKey::testValue();
        registry.instancesOfType = [](ChannelType) { return std::vector<OutputChannelPtr>{}; };
        registry.allChannelInstances = [this] { return instances; };
        registry.updateInstance = [this](const ChannelInstance& instance) { instances = {instance}; };
        values.set<ChannelRegistryKey>(registry);
        values.set<ChannelPublicationPersistenceKey>(ChannelPublicationPersistence::live(database.queue()));
    }};
    ManualPostDialogs dialogs;
};

TEST_F(ManualPostDialogsTest, ABlueskyPostWrittenByHandGoesOutIsRecordedAndClosesItsDialog) {
    // The client leaves the opening to the main queue, so the dialog exists only once runUntil()
    // has drained it. showActivityPub(), used in the other tests, opens its dialog at once.
    dialogs.client().openBlueskyPostDialog(context());
    ASSERT_TRUE(runUntil([this] { return dialogs.blueskyDialog() != nullptr; }));
    auto& dialog = *dialogs.blueskyDialog();
    EXPECT_EQ(dialog.windowTitle(), "Post to @alice.bsky.social");
    EXPECT_FALSE(dialog.postButton().isEnabled()) << "the default template needs an Apple Music link";

    clearEditor(dialog.editor());
    typeInto(dialog.editor(), "Listening to ");
    for (auto* button : dialog.editor().findChildren<QPushButton*>()) {
        if (button->text() == "Title") QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(dialog.editor().templateText(), "Listening to {{title}}");
    EXPECT_EQ(dialog.previewLabel().text().contains("Listening to Teardrop"), true);
    // The 13 characters of "Listening to " and the 8 of "Teardrop" make 21: the counter measures
    // the rendered post. The template itself would have 22.
    EXPECT_EQ(dialog.editor().counterLabel().text(), "21 / 300 characters");
    ASSERT_TRUE(dialog.postButton().isEnabled());

    // Ctrl+Return sends from the editor, where the user's focus is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog.editor().textEdit(), Qt::Key_Return, Qt::ControlModifier);

    // `dialog` must not be used after this, as its slot is empty and the dialog released.
    ASSERT_TRUE(runUntil([this] { return dialogs.blueskyDialog() == nullptr; }));
    EXPECT_EQ(posted, std::vector<std::string>{"bluesky: Listening to Teardrop"});
    EXPECT_EQ(instances.at(0).config.at("manualTemplate"), "Listening to {{title}}");
    // Storing the template must leave the other entries of the instance's config as they were.
    EXPECT_EQ(instances.at(0).config.at("autoPost"), "true");
    EXPECT_EQ(storedPublications(), 1);
}

TEST_F(ManualPostDialogsTest, AFailedActivityPubPostShowsWhyAndEscapeCloses) {
    // The keychain then has no token, while the server's host, which the title shows, is still
    // known.
    accessToken.reset();
    dialogs.showActivityPub(context());
    auto& dialog = *dialogs.activityPubDialog();
    EXPECT_EQ(dialog.windowTitle(), "Post to mastodon.example");
    EXPECT_TRUE(dialogs.anyVisible());
    clearEditor(dialog.editor());
    typeInto(dialog.editor(), "Hello");
    auto* visibility = dialog.findChild<QComboBox*>();
    ASSERT_NE(visibility, nullptr);
    EXPECT_EQ(visibility->currentText(), "Public");

    QTest::mouseClick(&dialog.postButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return dialog.errorLabel().isVisible(); }));
    EXPECT_EQ(dialog.errorLabel().text(), "Not connected to any server");
    // A failed try keeps the text and enables the button again, so that the user can send once
    // more.
    EXPECT_TRUE(dialog.postButton().isEnabled());
    EXPECT_EQ(dialog.editor().templateText(), "Hello");

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([this] { return dialogs.activityPubDialog() == nullptr; }));
    EXPECT_FALSE(dialogs.anyVisible());
    EXPECT_TRUE(posted.empty());
}

// The user asked for a post about another track while the first was still going out: the late
// answer of the first must not close the second dialog or lose its text.
TEST_F(ManualPostDialogsTest, ALateAnswerClosesNoOtherDialogOfItsKind) {
    std::promise<void> started;
    // Holds the first post until it is cancelled, then lets it answer as if it had gone out. A
    // stop_callback made after the stop request runs at once, so the wait ends even if the
    // cancellation came first.
    beforeActivityPubAnswer = [&started](std::stop_token stop) {
        started.set_value();
        std::promise<void> cancelled;
        std::stop_callback onCancel(stop, [&cancelled] { cancelled.set_value(); });
        cancelled.get_future().wait();
    };
    dialogs.showActivityPub(context());
    clearEditor(dialogs.activityPubDialog()->editor());
    typeInto(dialogs.activityPubDialog()->editor(), "First");
    QTest::mouseClick(&dialogs.activityPubDialog()->postButton(), Qt::LeftButton);
    // Blocks without running events, which works because the post is sent on another thread. Past
    // this line the first post is surely under way when the second dialog opens.
    started.get_future().wait();

    dialogs.showActivityPub(context());
    auto* second = dialogs.activityPubDialog();
    clearEditor(second->editor());
    typeInto(second->editor(), "Second, unsent");
    // A condition that never holds makes this run for the full 15 seconds, which gives the late
    // answer time to arrive. The result is false by design and not looked at.
    runUntil([] { return false; });

    ASSERT_EQ(dialogs.activityPubDialog(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->editor().templateText(), "Second, unsent");
}

} // namespace
} // namespace orvell
