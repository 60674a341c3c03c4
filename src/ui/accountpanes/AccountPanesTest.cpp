/*
 * Drives the account panes the way a user does, with simulated keys and clicks, then checks
 * visible widgets, keychain items and sent actions. The base fixture replaces the keychain, the
 * clock and the browser opener with test doubles, and the fixture of a channel adds its test
 * server and client in a further dependency scope. A browser login takes the state value out of
 * the recorded URL, posts a callback carrying it on the event bus and waits for the Disconnect
 * button. Server answers arrive asynchronously, so tests poll with waitUntil before they check
 * results. Dependencies must be in place before a pane is built, because panes look some of them
 * up in their constructor.
 */
#include "ui/accountpanes/ActivityPubChannelPane.h"
#include "ui/accountpanes/BlueskyChannelPane.h"
#include "ui/accountpanes/LastFMChannelPane.h"
#include "ui/accountpanes/SpotifyChannelPane.h"

#include "core/channels/activitypub/ActivityPubAPI.h"
#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/testing/MastodonTestServer.h"
#include "core/channels/bluesky/testing/BlueskyTestServer.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/lastfm/LastFMAPIAccount.h"
#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/scrobbling/testing/LastFMTestServer.h"
#include "core/channels/spotify/SpotifyAPI.h"
#include "core/channels/spotify/SpotifyClient.h"
#include "core/channels/spotify/testing/SpotifyTestServer.h"
#include "core/clients/OpenURLClient.h"
#include "core/events/AppEvents.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/events/EventBus.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "ui/accountpanes/AutoPostSection.h"
#include "ui/accountpanes/EditorPlaceholders.h"
#include "ui/channels/testing/ChannelsWindowTesting.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/templateeditor/TemplateEditorView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::Contains;
using testing::visibleWithText;
using testing::waitUntil;

using Action = ChannelsTabFeature::Action;

// Types text that QTest's key names do not cover, such as emoji.
void typeText(QWidget& widget, const QString& text) {
    // The key code is unknown on purpose: a text widget inserts the event's text, so a whole emoji
    // sequence arrives as one edit. sendEvent delivers synchronously, which is why the event may
    // live on the stack and the caller can check the result at once.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}
using UpdateConfig = ChannelsTabFeature::UpdateConfig;

// Shared base of the pane fixtures. Member order matters: the application is built first and
// destroyed last, and the recording members precede the dependency scope whose closures write to
// them through the captured fixture pointer.
class AccountPanesTest : public ::testing::Test {
protected:
    // Builds a pane of the given type, shows it and gives it the instance, so a test starts with
    // what a user sees on opening it. The caller owns the pane and may reset it early to play the
    // user leaving.
    template <typename Pane>
    std::unique_ptr<Pane> pane(const ChannelInstance& instance) {
        // Actions are recorded instead of being handled. Nothing feeds them back, so a test that
        // needs their effect changes the instance itself and presents it again.
        auto pane = std::make_unique<Pane>([this](const Action& action) { sent.push_back(action); });
        pane->show();
        pane->present(instance);
        return pane;
    }

    // Returns a copy made under the lock, so callers can index or inspect it while the opener
    // appends another URL.
    std::vector<std::string> openedURLs() {
        const std::lock_guard lock(mutex);
        return opened;
    }

    // Runs the clock past a connection test's minimum duration once the test sleeps on it.
    void finishConnectionTest() {
        // The clock may move only once the check is asleep on it; moved earlier, it could leave a
        // sleep that begins later with nobody to wake it. A failed assertion here leaves this
        // helper but not the calling test.
        ASSERT_TRUE(clock->waitForSleepers(1));
        // 1500 ms has to reach the minimum duration of a connection test, or the button would
        // never show its result.
        clock->advance(std::chrono::milliseconds(1500));
    }

    plintha::QtTestApplication application;
    // Actions in the order the pane sent them. Tests mostly read the last one, so an earlier
    // action can hide a missing new one unless the size is compared too.
    std::vector<Action> sent;
    // Guards the list of opened URLs, which the opener closure writes and openedURLs reads.
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<ChannelInstanceID> published;
    // Held by the fixture as well as by the scope, so tests can make it fail or read entries that
    // the pane stored.
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    // Replaces the outside world for the lifetime of the fixture; scopes declared in derived
    // fixtures are built later and add to it.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::KeychainKey>(keychain);
        values.set<platform::ClockKey>(clock);
        // Reports no broken instances and no last errors, so channel health adds nothing to what
        // the panes show.
        values.set<ChannelHealthServiceClientKey>(
            {.brokenInstances = [] { return std::set<ChannelInstanceID>{}; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .lastErrors = [] { return std::map<ChannelInstanceID, std::string>{}; }});
        // Records the URL and reports success without launching a browser. Tests later read the
        // login's state parameter from this record.
        values.set<OpenURLClientKey>({.open = [this](const std::string& url) {
            const std::lock_guard lock(mutex);
            opened.push_back(url);
            return true;
        }});
        // Notes the instance ID instead of starting a publishing pass.
        values.set<PublishingPassClientKey>(
            {.processInstance = [this](const ChannelInstanceID& id) { published.push_back(id); }});
    }};
};

// Adds a Mastodon test server and the ActivityPub client. The instance has no config, so tests
// begin with automatic posting unset and the default template and visibility.
class ActivityPubPaneTest : public AccountPanesTest {
protected:
    ChannelInstance instance{.instanceID = {"activitypub"},
                             .channelType = ChannelType::activitypub,
                             .displayName = "Mastodon",
                             .isEnabled = true};
    MastodonTestServer server;
    // Uses the real API class behind the client. Its requests reach the test server because the
    // tests type that server's base URL into the address field.
    platform::DependencyScope api{[](platform::DependencyValues& values) {
        values.set<ActivityPubClientKey>(ActivityPubClient::forwardingTo(std::make_shared<ActivityPubAPI>()));
    }};
    // Carries the same instance ID as the pane's own keychain, so it reads and changes the very
    // entries the pane works with.
    ChannelKeychain items{ChannelInstanceID{"activitypub"}};

    // Connects through the pane, the browser's part played by the router's announcement.
    void connect(ActivityPubChannelPane& pane) {
        // Typing goes through key events because the pane listens for user edits; setting the text
        // directly would not reach the login.
        auto* field = pane.findChild<QLineEdit*>();
        QTest::keyClicks(field, QString::fromStdString(server.baseUrl()));
        QTest::keyClick(field, Qt::Key_Return);
        // The URL is recorded asynchronously, and the state value needed below exists only in it.
        ASSERT_TRUE(waitUntil([&] { return !openedURLs().empty(); }));
        ASSERT_NE(visibleWithText<QLabel>(pane, "Finish authorization in your browser. The page will close "
                                                "automatically when done."),
                  nullptr);
        // The callback has to repeat the state of this login. For an opened URL ending in
        // "&state=abc", the callback ends in "&state=abc" as well.
        const auto state =
            QUrlQuery(QUrl(QString::fromStdString(openedURLs().back()))).queryItemValue("state");
        const auto callback =
            "orvell://oauth/activitypub?code=" + std::string(MastodonTestServer::authorizationCode) +
            "&state=" + state.toStdString();
        // Stands in for the app's URL handling: the login picks up its authorization code from
        // this event, not from the pane.
        platform::EventBus::shared().post(std::string(AppEvents::activityPubOAuthCallback), {},
                                          {{"callbackURL", callback}});
        // Disconnect becomes visible once the code has been exchanged and the account is shown, so
        // callers can rely on stored credentials afterwards.
        ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(pane, "Disconnect") != nullptr; }));
    }
};

// Covers the whole login, from the typed address to the stored items and the profile link, and
// checks in the log that the callback was handled once.
TEST_F(ActivityPubPaneTest, ConnectsThroughTheBrowserAndStoresTheAccountOfTheInstance) {
    // Recording has to start before the login, otherwise the entries checked below would be
    // missing.
    plintha::ScopedDiagnosticsLog diagnostics;
    diagnostics.start();
    auto pane = this->pane<ActivityPubChannelPane>(instance);
    connect(*pane);
    // Runs work still queued, so a second delivery of the callback would have left its log entry
    // before the entries are read. The cast throws if the main queue is not the manual one.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    // The callback reaches the login once: no second copy is turned away.
    const auto entries = diagnostics.entries();
    // Proves that the log did record this login; without it, the search for ignored callbacks
    // could pass on an empty log.
    EXPECT_TRUE(std::ranges::any_of(entries, [](const auto& entry) {
        return entry.text.find("Auth: connected to") != std::string::npos;
    }));
    for (const auto& entry : entries)
        EXPECT_EQ(entry.text.find("callback ignored"), std::string::npos) << entry.text;

    EXPECT_EQ(items.string("accessToken"), MastodonTestServer::accessToken);
    EXPECT_EQ(items.string("serverURL"), server.baseUrl());
    EXPECT_EQ(items.string("username"), MastodonTestServer::username);
    // host() leaves out scheme and port, so the expected link is https with the bare host even
    // though the server's address has a port.
    const auto host = QUrl(QString::fromStdString(server.baseUrl())).host();
    auto* account =
        visibleWithText<QLabel>(*pane, "<a href=\"https://" + host + "/@alice\">@alice@" + host + "</a>");
    EXPECT_NE(account, nullptr);
    // The switch for automatic posting belongs to a section that is hidden until an account is
    // connected.
    EXPECT_NE(visibleWithText<QCheckBox>(*pane, "Automatically post when tracks are recognized"), nullptr);
}

// Shows that a login outlives its pane: the pane's destructor puts the login store into a shared
// slot, the callback completes it there, and the next pane takes it out again.
TEST_F(ActivityPubPaneTest, ALoginLeftInTheBrowserCompletesAfterItsPaneWentAndTheNextPaneShowsIt) {
    auto pane = this->pane<ActivityPubChannelPane>(instance);
    auto* field = pane->findChild<QLineEdit*>();
    QTest::keyClicks(field, QString::fromStdString(server.baseUrl()));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !openedURLs().empty(); }));
    const auto state = QUrlQuery(QUrl(QString::fromStdString(openedURLs().back()))).queryItemValue("state");
    // Destroys the pane while the login waits for the browser, so the callback below finds no
    // pane.
    pane.reset();

    platform::EventBus::shared().post(
        std::string(AppEvents::activityPubOAuthCallback), {},
        {{"callbackURL",
          "orvell://oauth/activitypub?code=" + std::string(MastodonTestServer::authorizationCode) +
              "&state=" + state.toStdString()}});
    // With no widget left to watch, the stored token is the sign that the exchange finished.
    ASSERT_TRUE(waitUntil([&] { return items.string("accessToken").has_value(); }));
    EXPECT_EQ(items.string("accessToken"), MastodonTestServer::accessToken);
    const auto requests = server.requests();
    // Counts requests by path. Two would mean that the callback had been handled twice, which
    // matters because an authorization code is meant for a single use.
    EXPECT_EQ(std::ranges::count(requests, std::string("/oauth/token"), &platform::RecordedHttpRequest::path),
              1);

    // The new pane must show the finished login at once, hence no waiting here.
    auto next = this->pane<ActivityPubChannelPane>(instance);
    EXPECT_NE(visibleWithText<QPushButton>(*next, "Disconnect"), nullptr);
}

// Checks that user edits leave the pane as config updates with string values, and that a presented
// config decides what the pane shows.
TEST_F(ActivityPubPaneTest, SetsAutomaticPostingItsTemplateAndVisibilityAsTheInstancesSettings) {
    auto pane = this->pane<ActivityPubChannelPane>(instance);
    connect(*pane);
    auto* toggle = visibleWithText<QCheckBox>(*pane, "Automatically post when tracks are recognized");
    // Space toggles a check box that has the focus, so this goes the same way as keyboard use.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(sent.back(), Action(UpdateConfig{"autoPostEnabled", "true"}));

    // Plays the owner of the instance: the pane has merely sent the update, and the editor appears
    // after the changed config is presented.
    instance.config["autoPostEnabled"] = "true";
    pane->present(instance);
    auto* editor = pane->findChild<TemplateEditorView*>();
    ASSERT_TRUE(editor->isVisibleTo(pane.get()));
    // No template is stored in the config, so the editor shows the default one for this channel.
    EXPECT_EQ(editor->templateText(),
              "🎵 {{title}} by {{artist}}\n\n{{appleMusicURL}}\n\n#NowPlaying #Orvell");
    // Remembered so that the check of the last action cannot pass on the earlier toggle.
    const auto sentBefore = sent.size();
    editor->textEdit().moveCursor(QTextCursor::End);
    // The four characters are typed one by one. The last action therefore holds the complete text,
    // ending in " #np".
    QTest::keyClicks(&editor->textEdit(), " #np");
    ASSERT_GT(sent.size(), sentBefore);
    EXPECT_EQ(sent.back(),
              Action(UpdateConfig{"autoTemplate", "🎵 {{title}} by {{artist}}\n\n{{appleMusicURL}}\n\n"
                                                  "#NowPlaying #Orvell #np"}));

    auto* visibility = pane->findChild<QComboBox*>();
    // Nothing is configured for visibility, and the picker falls back to public.
    EXPECT_EQ(visibility->currentText(), "Public");
    visibility->setFocus();
    // Down moves from the first entry to the next and counts as a user's choice, which is what
    // makes the pane send an update.
    QTest::keyClick(visibility, Qt::Key_Down);
    EXPECT_EQ(sent.back(), Action(UpdateConfig{"visibility", "unlisted"}));
}

// Tests both ends of the connection test: success is held back until the minimum duration has
// passed, while a refusal shows without moving the clock.
TEST_F(ActivityPubPaneTest, TheConnectionTestSucceedsOnlyAfterItsMinimumDurationAndReportsARefusal) {
    auto pane = this->pane<ActivityPubChannelPane>(instance);
    connect(*pane);
    auto* test = visibleWithText<QPushButton>(*pane, "Test Connection");
    QTest::mouseClick(test, Qt::LeftButton);
    // From here the check is waiting on the clock, so a result that appeared now would have
    // skipped the minimum duration.
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Delivers what is already queued before checking that nothing has changed; otherwise an early
    // result might just not have arrived yet.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    QApplication::processEvents();
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(test->text(), "Test Connection");
    clock->advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(waitUntil([&] { return test->text() == "Connection OK" && !test->icon().isNull(); }));

    // The value comes first and the key second. This replaces the stored token with one the server
    // refuses.
    items.set("revoked", "accessToken");
    QTest::mouseClick(test, Qt::LeftButton);
    // Works as a wait for the end because the click disables the button before it returns. The
    // clock is not advanced this time.
    ASSERT_TRUE(waitUntil([&] { return test->isEnabled(); }));
    EXPECT_EQ(test->text(), "Test Connection");
    auto* failure = pane->findChild<QLabel*>("failure");
    EXPECT_TRUE(failure->isVisibleTo(pane.get()));
    EXPECT_FALSE(failure->text().isEmpty());
    // A refused test reports the failure but leaves the account signed in.
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Disconnect"), nullptr);
}

// Checks that account and pane stay in step when deletion fails, and that a second attempt
// succeeds.
TEST_F(ActivityPubPaneTest, ADisconnectTheKeychainRefusesKeepsTheAccountAndSaysSo) {
    auto pane = this->pane<ActivityPubChannelPane>(instance);
    connect(*pane);
    // Set after connecting, since the login itself has to write to the keychain.
    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Disconnect"), Qt::LeftButton);
    // Checked straight after the click with no wait: the pane deletes the items synchronously and
    // still shows the account.
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Disconnect"), nullptr);
    EXPECT_NE(
        visibleWithText<QLabel>(
            *pane,
            QString::fromUtf8(
                platform::KeychainError(platform::KeychainErrorCode::interactionNotAllowed).englishText())),
        nullptr);

    // Lifts the failure first, so that the read below and the second Disconnect reach the stored
    // items.
    keychain->setFailure(std::nullopt);
    EXPECT_EQ(items.string("accessToken"), MastodonTestServer::accessToken);
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Disconnect"), Qt::LeftButton);
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Connect"), nullptr);
    EXPECT_EQ(items.string("accessToken"), std::nullopt);
    EXPECT_EQ(items.string("username"), std::nullopt);
}

// Covers the split at "@" and the strict URL check behind the profile link.
TEST(ActivityPubProfileURL, IsTheAccountsPageOnItsServerForAFullHandleOnly) {
    EXPECT_EQ(ActivityPubChannelPane::profileURL("@alice@mastodon.social"), "https://mastodon.social/@alice");
    // Empty parts are dropped, so a missing "@" in front or an extra one at the end still leaves
    // the two parts "alice" and "mastodon.social".
    EXPECT_EQ(ActivityPubChannelPane::profileURL("alice@mastodon.social@"), "https://mastodon.social/@alice");
    // One part names no server, and the three parts of the next case are ambiguous; both give no
    // link.
    EXPECT_EQ(ActivityPubChannelPane::profileURL("@alice"), std::nullopt);
    EXPECT_EQ(ActivityPubChannelPane::profileURL("@a@b@c"), std::nullopt);
    // Two parts, but the space makes the host invalid under strict parsing.
    EXPECT_EQ(ActivityPubChannelPane::profileURL("@alice@bad host"), std::nullopt);
}

// Pins which placeholders the editor offers, and in what order, for a channel type and a set of
// enabled channels.
TEST(EditorPlaceholders, FollowTheEnabledChannelsAndTheChannelType) {
    // Reduces the placeholders to their identifiers and keeps their order, so the comparisons
    // below are sensitive to order.
    const auto ids = [](ChannelType type, std::vector<std::string> enabled) {
        std::vector<std::string> ids;
        for (const auto& placeholder : editorPlaceholders(type, enabled))
            ids.push_back(placeholder.id);
        return ids;
    };
    using Ids = std::vector<std::string>;
    // "files" adds no placeholder, and Bluesky ends its list with release year and album.
    EXPECT_EQ(ids(ChannelType::bluesky, {"appleMusic", "files"}),
              (Ids{"title", "artist", "appleMusicURL", "releaseYear", "album"}));
    // The order is fixed and does not follow the enabled list: Spotify is passed first, yet its
    // link comes after those of Apple Music and Last.fm.
    EXPECT_EQ(ids(ChannelType::bluesky, {"spotify", "appleMusic", "lastfm"}),
              (Ids{"title", "artist", "appleMusicURL", "lastfmURL", "spotifyURL", "releaseYear", "album"}));
    // The Apple Music link is offered although that channel is not enabled, "rocksky" adds
    // nothing, and ActivityPub has no release year or album.
    EXPECT_EQ(ids(ChannelType::activitypub, {"rocksky", "deezer", "listenbrainz"}),
              (Ids{"title", "artist", "appleMusicURL", "listenbrainzURL", "deezerURL"}));
    // Identifiers of second instances ("lastfm:1A2B") do not count.
    EXPECT_EQ(ids(ChannelType::activitypub, {"lastfm:1A2B"}), (Ids{"title", "artist", "appleMusicURL"}));
}

// Adds a Bluesky test server whose client replaces the real one. The server and the keychain items
// are declared before the scope because its closure uses both.
class BlueskyPaneTest : public AccountPanesTest {
protected:
    ChannelInstance instance{.instanceID = {"bluesky"},
                             .channelType = ChannelType::bluesky,
                             .displayName = "Bluesky",
                             .isEnabled = true};
    BlueskyTestServer server;
    ChannelKeychain items{ChannelInstanceID{"bluesky"}};
    platform::DependencyScope api{
        [this](platform::DependencyValues& values) { values.set<BlueskyClientKey>(server.client(items)); }};
};

// Follows a sign-in from field validation through the stored session and a connection test to the
// sign-out that deletes the credentials.
TEST_F(BlueskyPaneTest, SignsInWithHandleAndAppPasswordAndStoresTheSession) {
    auto pane = this->pane<BlueskyChannelPane>(instance);
    // The fields come in the order the pane created them: the handle first, the app password
    // second.
    auto fields = pane->findChildren<QLineEdit*>();
    auto* connectButton = visibleWithText<QPushButton>(*pane, "Connect");
    // A handle of spaces alone must not enable Connect, even with a password present.
    QTest::keyClicks(fields[0], "   ");
    QTest::keyClicks(fields[1], BlueskyTestServer::appPassword);
    EXPECT_FALSE(connectButton->isEnabled());
    // The field now holds three spaces, the handle and one more space. The item stored below
    // equals the bare handle, so the surrounding blanks have been trimmed.
    QTest::keyClicks(fields[0], QString(BlueskyTestServer::handle) + " ");
    EXPECT_TRUE(connectButton->isEnabled());
    QTest::keyClick(fields[1], Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Disconnect") != nullptr; }));
    EXPECT_NE(
        visibleWithText<QLabel>(*pane, "<a href=\"https://bsky.app/profile/alice.test\">@alice.test</a>"),
        nullptr);
    EXPECT_EQ(items.string("handle"), BlueskyTestServer::handle);
    EXPECT_EQ(items.string("did"), BlueskyTestServer::did);
    EXPECT_EQ(items.string("appPassword"), BlueskyTestServer::appPassword);
    // Compared with the server's current token rather than a constant, so the stored session is
    // the one the server regards as valid.
    EXPECT_EQ(items.string("accessToken"), server.currentAccessToken());

    auto* test = visibleWithText<QPushButton>(*pane, "Test Connection");
    QTest::mouseClick(test, Qt::LeftButton);
    finishConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return test->text() == "Connection OK" && !test->icon().isNull(); }));

    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Disconnect"), Qt::LeftButton);
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Connect"), nullptr);
    // Signing out removes the app password along with the token, so the next login needs it typed
    // again.
    EXPECT_EQ(items.string("appPassword"), std::nullopt);
    EXPECT_EQ(items.string("accessToken"), std::nullopt);
}

// After a refused sign-in the typed handle and password are still there to be corrected, and no
// token has been stored.
TEST_F(BlueskyPaneTest, AWrongAppPasswordShowsTheServicesRefusalAndKeepsTheFields) {
    auto pane = this->pane<BlueskyChannelPane>(instance);
    auto fields = pane->findChildren<QLineEdit*>();
    QTest::keyClicks(fields[0], BlueskyTestServer::handle);
    QTest::keyClicks(fields[1], "wrong-password");
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Connect"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Connect") != nullptr; }));
    EXPECT_EQ(fields[0]->text(), BlueskyTestServer::handle);
    EXPECT_EQ(fields[1]->text(), "wrong-password");
    EXPECT_EQ(items.string("accessToken"), std::nullopt);
}

// Checks that the counter works on graphemes, the characters a reader sees, and not on code points
// or bytes.
TEST_F(BlueskyPaneTest, TheTemplateEditorCountsGraphemesAgainstTheLimitAndSendsEachEdit) {
    // "{{title}}" counts as 2 + 5 + 2 = 9: the counter measures the template text as written, not
    // a filled-in title.
    instance.config = {{"autoPostEnabled", "true"}, {"autoTemplate", "{{title}}"}};
    // A stored token and handle make the pane open as connected, so no login is needed to reach
    // the editor.
    items.set("token", "accessToken");
    items.set(BlueskyTestServer::handle, "handle");
    auto pane = this->pane<BlueskyChannelPane>(instance);
    auto* editor = pane->findChild<TemplateEditorView*>();
    ASSERT_TRUE(editor->isVisibleTo(pane.get()));
    EXPECT_EQ(editor->counterLabel().text(), "9 / 300 characters");
    editor->textEdit().moveCursor(QTextCursor::End);
    // The thumb and its skin tone are two code points but one grapheme. With the space, the count
    // goes from 9 to 11.
    typeText(editor->textEdit(), " 👍🏽");
    EXPECT_EQ(sent.back(), Action(UpdateConfig{"autoTemplate", "{{title}} 👍🏽"}));
    EXPECT_EQ(editor->counterLabel().text(), "11 / 300 characters");
}

// Lets each test choose where the API key comes from: a key pair built into the app or one the
// user enters. The scope is optional because it can be filled only after that choice, through
// use().
class LastFMPaneTest : public AccountPanesTest {
protected:
    static constexpr const char* apiKey = "0123456789abcdef0123456789abcdef";
    static constexpr const char* sharedSecret = "the-users-own-shared-secret";

    // An empty pair means that the app brings no key of its own. The accounts share the fixture's
    // keychain, and the server's address is looked up when it is asked for.
    std::shared_ptr<const LastFMAPIAccounts> accounts(LastFMAPIKeyPair buildKey = {}) {
        return std::make_shared<const LastFMAPIAccounts>(std::move(buildKey), keychain,
                                                         [this] { return server.origin(); });
    }

    // Has to run before the pane is created. Filling the scope again would end the previous one
    // first.
    void use(std::shared_ptr<const LastFMAPIAccounts> accounts) {
        scope.emplace([accounts](platform::DependencyValues& values) {
            // Both clients work on the same accounts object. The API is fetched through a
            // function, so a key saved during the test is used by the login that follows.
            values.set<LastFMAPIAccountClientKey>(LastFMAPIAccountClient::over(accounts));
            values.set<LastFMClientKey>(
                LastFMClient::forwardingTo([accounts] { return accounts->currentAPI(); }));
            // Starts from the test defaults and replaces the list of instances, so that code
            // asking for stored instances finds the one Last.fm channel.
            auto persistence = ChannelInstancePersistenceKey::testValue();
            persistence.fetchAll = [] {
                return std::vector<ChannelInstance>{
                    {.instanceID = {"lastfm"}, .channelType = ChannelType::lastfm, .displayName = "Last.fm"}};
            };
            values.set<ChannelInstancePersistenceKey>(std::move(persistence));
        });
    }

    // Replaces whatever the key and secret fields hold and submits with Return. The first two line
    // edits of the pane must be the key and the secret, in that order.
    static void enterKey(QWidget& pane, const QString& key, const QString& secret) {
        auto* keyField = pane.findChildren<QLineEdit*>().at(0);
        auto* secretField = pane.findChildren<QLineEdit*>().at(1);
        // A refused pair stays in the fields; without clearing, the next one would be appended to
        // it.
        keyField->clear();
        secretField->clear();
        QTest::keyClicks(keyField, key);
        QTest::keyClicks(secretField, secret);
        QTest::keyClick(secretField, Qt::Key_Return);
    }

    ChannelInstance instance{.instanceID = {"lastfm"},
                             .channelType = ChannelType::lastfm,
                             .displayName = "Last.fm",
                             .isEnabled = true};
    LastFMTestServer server{apiKey, sharedSecret};
    ChannelKeychain items{ChannelInstanceID{"lastfm"}};
    std::optional<platform::DependencyScope> scope;
};

// Walks through the user's own key: a wrong secret is refused and not stored, the right pair
// unlocks the login, and the login ends in a stored session.
TEST_F(LastFMPaneTest, WithoutABuildKeyTheUsersOwnKeyIsTestedKeptAndSignsTheLogin) {
    use(accounts());
    // The name mixes a non-ASCII letter, a space, parentheses and a slash, so the profile link has
    // to be escaped in full.
    server.setAccount("session-1", "Zoë (DJ)/x");
    auto pane = this->pane<LastFMChannelPane>(instance);
    // Without a usable key there is nothing to sign a login with, so the button is not offered.
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Connect to Last.fm"), nullptr);
    EXPECT_NE(visibleWithText<QLabel>(*pane,
                                      "<a href=\"https://www.last.fm/api/account/create\">Create a Last.fm "
                                      "API account</a>"),
              nullptr);

    enterKey(*pane, apiKey, "not-the-secret");
    auto* failure = pane->findChild<QLabel*>("apiAccountFailure");
    ASSERT_TRUE(waitUntil([&] { return failure->isVisibleTo(pane.get()); }));
    EXPECT_FALSE(failure->text().isEmpty());
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Connect to Last.fm"), nullptr);
    // The key is kept under its own keychain service, apart from the channel's items, and must
    // stay absent after a failed check.
    EXPECT_EQ(keychain->get(plintha::AppDetails::idString() + ".LastFM.APIAccount", "apiKey"), std::nullopt);

    enterKey(*pane, apiKey, sharedSecret);
    ASSERT_TRUE(
        waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Connect to Last.fm") != nullptr; }));
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Remove API Account"), nullptr);
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Connect to Last.fm"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Complete Authorization") != nullptr; }));
    // The page opens through the main queue, after the pane shows that it waits for the browser.
    ASSERT_TRUE(waitUntil([&] { return openedURLs().size() == 1; }));
    EXPECT_NE(openedURLs()[0].find(std::string("api_key=") + apiKey), std::string::npos);
    // Plays the user's approval on the web page. It must come before Complete Authorization, which
    // trades the approved token for a session.
    server.authoriseToken();
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Complete Authorization"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Disconnect") != nullptr; }));

    EXPECT_EQ(items.string("sessionKey"), "session-1");
    EXPECT_EQ(items.string("username"), "Zoë (DJ)/x");
    // "ë" is C3 AB in UTF-8 and becomes %C3%AB, the space %20, the parentheses %28 and %29, and
    // the slash %2F, which would otherwise split the path.
    const QString profile = "https://www.last.fm/user/Zo%C3%AB%20%28DJ%29%2Fx";
    EXPECT_NE(visibleWithText<QLabel>(*pane, "<a href=\"" + profile + "\">Zoë (DJ)/x</a>"), nullptr);
    const auto labels = pane->findChildren<QLabel*>();
    // The same address also appears in a Markdown label. There an unescaped closing parenthesis
    // would end the link too early.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->textFormat() == Qt::MarkdownText && label->text().contains("](" + profile + ")");
    }));
}

// Removing the key must also end the session, and the pane has to explain why the account is gone.
TEST_F(LastFMPaneTest, RemovingTheUsersKeySignsLastFMOutAndSaysSo) {
    const auto store = accounts();
    // Saved before the pane exists, so the pane opens with the user's key in place.
    store->save({apiKey, sharedSecret}, {});
    use(store);
    items.set("session-1", "sessionKey");
    items.set("alice", "username");
    auto pane = this->pane<LastFMChannelPane>(instance);
    // Confirms the signed-in start; otherwise the missing button further down would prove nothing.
    ASSERT_NE(visibleWithText<QPushButton>(*pane, "Disconnect"), nullptr);

    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Remove API Account"), Qt::LeftButton);

    EXPECT_NE(visibleWithText<QLabel>(*pane,
                                      "Your API account was removed and Last.fm is signed out. Enter an API "
                                      "key and shared secret to connect again."),
              nullptr);
    // Neither button is shown: the session has ended, and with the key gone no new login can
    // start.
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Disconnect"), nullptr);
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Connect to Last.fm"), nullptr);
    EXPECT_EQ(items.string("sessionKey"), std::nullopt);
    EXPECT_EQ(keychain->get(plintha::AppDetails::idString() + ".LastFM.APIAccount", "apiKey"), std::nullopt);
}

// With a key pair built in, the login is offered at once and the controls for the user's own key
// stay hidden.
TEST_F(LastFMPaneTest, ABuildKeyNeedsNoAPIAccountSection) {
    use(accounts({apiKey, sharedSecret}));
    auto pane = this->pane<LastFMChannelPane>(instance);
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Connect to Last.fm"), nullptr);
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Test"), nullptr);
    EXPECT_EQ(visibleWithText<QPushButton>(*pane, "Remove API Account"), nullptr);
}

// Points the Spotify code at a test server and fixes the current date, so that expiry times have a
// known relation to now.
class SpotifyPaneTest : public AccountPanesTest {
protected:
    SpotifyPaneTest() {
        // The constructor body runs after the members are built, so the server already has its
        // address although it is declared further down.
        const auto defaults = platform::dependency<platform::UserDefaultsKey>();
        defaults->set("spotifyAccountsOrigin", server.baseUrl());
        defaults->set("spotifyAPIOrigin", server.baseUrl());
    }

    ChannelInstance instance{.instanceID = {"spotify"},
                             .channelType = ChannelType::spotify,
                             .displayName = "Spotify",
                             .isEnabled = true};
    SpotifyTestServer server;
    ChannelKeychain items{ChannelInstanceID{"spotify"}};
    platform::DependencyScope api{[this](platform::DependencyValues& values) {
        // A constant date keeps token expiry independent of the day the tests run.
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(platform::Date{std::chrono::seconds(1'800'000'000)}));
        // The credentials are read from the keychain through a function, so the pair that the pane
        // stores during a test is found without rebuilding the client.
        values.set<SpotifyClientKey>(SpotifyClient::live(
            std::make_shared<SpotifyAPI>([this] { return storedClientCredentials(items); }, server.hosts())));
    }};
};

// Goes through the two stages of the setup, first the client credentials and then the account, and
// undoes them separately.
TEST_F(SpotifyPaneTest, KeepsOnlyCredentialsSpotifyAcceptsThenConnectsTheAccountThroughTheBrowser) {
    auto pane = this->pane<SpotifyChannelPane>(instance);
    auto* clientID = pane->findChildren<QLineEdit*>().at(0);
    auto* clientSecret = pane->findChildren<QLineEdit*>().at(1);
    QTest::keyClicks(clientID, SpotifyTestServer::clientID);
    QTest::keyClicks(clientSecret, "wrong-secret");
    QTest::keyClick(clientSecret, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return visibleWithText<QLabel>(*pane, "✗ Invalid credentials — check your Client ID and Secret") !=
               nullptr;
    }));
    // The refused pair has not been stored, while the typed secret stays in its field for
    // correction.
    EXPECT_EQ(items.string("clientID"), std::nullopt);
    EXPECT_EQ(clientSecret->text(), "wrong-secret");

    clientSecret->clear();
    QTest::keyClicks(clientSecret, SpotifyTestServer::clientSecret);
    QTest::keyClick(clientSecret, Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Connect with Spotify") != nullptr; }));
    EXPECT_EQ(items.string("clientID"), SpotifyTestServer::clientID);
    EXPECT_EQ(items.string("clientSecret"), SpotifyTestServer::clientSecret);
    // Accepted credentials alone do not activate the channel; the pane says so until an account is
    // connected.
    EXPECT_NE(visibleWithText<QLabel>(
                  *pane, "⚠ Setup incomplete — connect your Spotify account to activate the channel."),
              nullptr);

    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Connect with Spotify"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !openedURLs().empty(); }));
    // The callback must carry the state from the URL this login opened, as in the other browser
    // logins.
    const auto state = QUrlQuery(QUrl(QString::fromStdString(openedURLs().back()))).queryItemValue("state");
    platform::EventBus::shared().post(
        std::string(AppEvents::spotifyOAuthCallback), {},
        {{"callbackURL", std::string("orvell://oauth/spotify?code=") + SpotifyTestServer::authorizationCode +
                             "&state=" + state.toStdString()}});
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QPushButton>(*pane, "Disconnect") != nullptr; }));
    EXPECT_TRUE(items.string("accessToken").has_value());
    EXPECT_TRUE(items.string("refreshToken").has_value());

    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Disconnect"), Qt::LeftButton);
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Connect with Spotify"), nullptr);
    EXPECT_EQ(items.string("accessToken"), std::nullopt);
    // Disconnecting deletes the tokens and keeps the client credentials, so the user can connect
    // again without another check.
    EXPECT_EQ(items.string("clientSecret"), SpotifyTestServer::clientSecret);

    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Remove Credentials"), Qt::LeftButton);
    EXPECT_EQ(items.string("clientID"), std::nullopt);
    // Removing the credentials is announced with the action that also reports a completed login.
    EXPECT_EQ(sent.back(), Action(ChannelsTabFeature::AuthCompleted{}));
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Verify"), nullptr);
}

// Leaving the pane while Spotify checks the pair must not lose an accepted pair.
TEST_F(SpotifyPaneTest, CredentialsSpotifyAcceptsAreStoredAlsoWhenThePaneWentBeforeTheAnswer) {
    auto pane = this->pane<SpotifyChannelPane>(instance);
    QTest::keyClicks(pane->findChildren<QLineEdit*>().at(0), SpotifyTestServer::clientID);
    auto* clientSecret = pane->findChildren<QLineEdit*>().at(1);
    QTest::keyClicks(clientSecret, SpotifyTestServer::clientSecret);
    QTest::keyClick(clientSecret, Qt::Key_Return);
    // Destroys the pane with the check still under way; the result therefore has to be stored
    // without its help.
    pane.reset();
    ASSERT_TRUE(waitUntil([&] { return items.string("clientSecret").has_value(); }));
    // Read without a further wait, so the ID has to be in place by the time the secret is.
    EXPECT_EQ(items.string("clientID"), SpotifyTestServer::clientID);
}

// The pane's own refresh keeps what it cannot renew: the account stays signed in and says why the
// test failed.
TEST_F(SpotifyPaneTest, ATestThatCannotRefreshAnExpiredTokenKeepsTheStoredTokens) {
    // Sets up a signed-in account whose token expired in 2020, long before the fixture's date, and
    // stores no refresh token to renew it with.
    items.set(SpotifyTestServer::clientID, "clientID");
    items.set(SpotifyTestServer::clientSecret, "clientSecret");
    items.set("stale-token", "accessToken");
    items.set("2020-01-01T00:00:00Z", "tokenExpiresAt");
    items.set("spotify-user", "userID");
    auto pane = this->pane<SpotifyChannelPane>(instance);
    auto* test = visibleWithText<QPushButton>(*pane, "Test Connection");
    ASSERT_NE(test, nullptr);
    QTest::mouseClick(test, Qt::LeftButton);
    // The test counts as running as soon as the click returns.
    EXPECT_FALSE(test->isEnabled());
    auto* failure = pane->findChild<QLabel*>("failure");
    // The prefix tells the failed refresh apart from an ordinary refusal by the service. The clock
    // stays still, so the failure is not held back.
    ASSERT_TRUE(waitUntil([&] {
        return failure->isVisibleTo(pane.get()) &&
               failure->text().startsWith("Token expired and refresh failed: ");
    }));
    EXPECT_TRUE(test->isEnabled());
    // Both the token and its expiry time remain unchanged after the failed refresh.
    EXPECT_EQ(items.string("accessToken"), "stale-token");
    EXPECT_EQ(items.string("tokenExpiresAt"), "2020-01-01T00:00:00Z");
    EXPECT_NE(visibleWithText<QPushButton>(*pane, "Disconnect"), nullptr);
}

// Here the login depends on a visible pane, unlike the ActivityPub login, which completes even
// after its pane is gone.
TEST_F(SpotifyPaneTest, ARedirectWhileThePaneIsHiddenReachesNoLogin) {
    items.set(SpotifyTestServer::clientID, "clientID");
    items.set(SpotifyTestServer::clientSecret, "clientSecret");
    auto pane = this->pane<SpotifyChannelPane>(instance);
    QTest::mouseClick(visibleWithText<QPushButton>(*pane, "Connect with Spotify"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !openedURLs().empty(); }));
    const auto state = QUrlQuery(QUrl(QString::fromStdString(openedURLs().back()))).queryItemValue("state");
    // Hidden, not destroyed: the pane and its waiting login still exist when the redirect arrives.
    pane->hide();
    platform::EventBus::shared().post(
        std::string(AppEvents::spotifyOAuthCallback), {},
        {{"callbackURL", std::string("orvell://oauth/spotify?code=") + SpotifyTestServer::authorizationCode +
                             "&state=" + state.toStdString()}});
    // Lets queued deliveries run first, so the checks that nothing happened do not pass merely
    // because they came too early.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    QApplication::processEvents();
    EXPECT_NE(visibleWithText<QLabel>(*pane, "Waiting for authorization…"), nullptr);
    // No request for a token means that the code in the redirect was never used.
    EXPECT_TRUE(server.requests("/api/token").empty());
    EXPECT_EQ(items.string("accessToken"), std::nullopt);
}

} // namespace
} // namespace orvell
