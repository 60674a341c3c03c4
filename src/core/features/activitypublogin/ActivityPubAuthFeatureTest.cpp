/*
 * Drives the login reducer through a test store, with the ActivityPub client, the keychain and the
 * browser replaced by fakes, and checks the state after each action along with keychain writes and
 * the configuration version. A login runs along one path: connect, registration, opened page,
 * callback posted on the event bus, exchange, verification, storage. A test must let the page open
 * before it posts a callback, because the login listens by then. The fake client looks up its
 * answers when called, so a test makes a step fail or block by assigning another function. Main
 * queue work runs when the queue is drained.
 */
#include "core/features/activitypublogin/ActivityPubAuthFeature.h"

#include "core/channels/activitypub/ActivityPubError.h"
#include "core/channels/http/HttpRequestError.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/events/EventBus.h"
#include "platform/http/HttpError.h"
#include "platform/keychain/KeychainError.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using Feature = ActivityPubAuthFeature;
using State = Feature::State;
using Case = ActivityPubError::Case;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The fake client turns usable input into this address, and handles are built from what follows
// "//". It has no trailing slash, because paths such as "/oauth/authorize" are appended to it.
const std::string server = "https://mastodon.example";
const std::string token = "new-access-token-0123456789";

// The default state matches the default of callbackURL(), so the two together make a login and its
// own callback. Another state gives a login that differs in both the state and the authorization
// URL, which the equality checks on OAuthStarted and in the fake client tell apart.
ActivityPubPendingLogin pendingLogin(const std::string& state = "state-1") {
    return {.serverURL = server,
            .clientID = "client-id",
            .clientSecret = "client-secret",
            .redirectURI = "orvell://oauth/activitypub",
            .state = state,
            .authorizationURL = server + "/oauth/authorize?state=" + state};
}

std::string callbackURL(const std::string& state = "state-1") {
    return "orvell://oauth/activitypub?code=code-1&state=" + state;
}

// The cast is to a reference, so it throws std::bad_cast if the shared queue is not the manual
// one, instead of letting a test go on with a queue it cannot drain.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// The instance's keychain items in memory; writes can be made to fail.
struct FakeKeychain {
    std::optional<std::string> accessToken{};
    std::optional<std::string> serverURL{};
    std::optional<std::string> username{};
    // Makes the write of this item throw.
    std::optional<std::string> failingItem{};
    // Names of the writing calls in order; reads are not recorded. A name is added before the
    // write is tried, so a store that throws still appears, as in "store", "clear".
    std::vector<std::string> calls{};

    // An account that differs from the new login in all three items, so a test can tell a kept
    // item from an overwritten one.
    void holdAccount() {
        accessToken = "old-token";
        serverURL = "https://old.example";
        username = "olduser";
    }

    // Throws before assigning, so a failing item keeps its old value. An empty failingItem equals
    // no name, and every write then succeeds.
    void set(std::optional<std::string>& item, const std::string& name, const std::string& value) {
        if (failingItem == name) throw platform::KeychainError(platform::KeychainErrorCode::unavailable);
        item = value;
    }

    // The functions capture this object by pointer, so it must outlive the client and stay where
    // it is. Tests can change the items after the client was handed out, and later reads see the
    // change.
    ActivityPubKeychainClient client() {
        auto client = ActivityPubKeychainClientKey::testValue();
        client.accessToken = [this] { return accessToken; };
        client.serverURL = [this] { return serverURL; };
        client.username = [this] { return username; };
        client.fullHandle = [this]() -> std::optional<std::string> {
            if (!username || !serverURL) return std::nullopt;
            return "@" + *username + "@" + serverURL->substr(serverURL->find("//") + 2);
        };
        client.setServerURL = [this](const std::string& value) {
            calls.push_back("setServerURL");
            set(serverURL, "serverURL", value);
        };
        // Writes token, server and user name one after another without undoing anything. With
        // failingItem set to "serverURL", the new token is already in place beside the old server
        // and user name when the exception leaves.
        client.store = [this](const std::string& newToken, const std::string& newServer,
                              const std::string& newUser) {
            calls.push_back("store");
            set(accessToken, "accessToken", newToken);
            set(serverURL, "serverURL", newServer);
            set(username, "username", newUser);
        };
        client.clear = [this] {
            calls.push_back("clear");
            accessToken.reset();
            serverURL.reset();
            username.reset();
        };
        return client;
    }
};

class ActivityPubAuthFeatureTest : public ::testing::Test {
protected:
    ActivityPubAuthFeatureTest() { diagnostics.start(); }
    // The body of a destructor runs before the members are destroyed, so work still queued here
    // finds the keychain, the opened pages and the answers alive.
    ~ActivityPubAuthFeatureTest() override { mainQueue().drain(); }

    ActivityPubClient client() {
        auto client = ActivityPubClientKey::testValue();
        // One input is refused and anything else, even an empty text, becomes the same server.
        // That lets a test connect without typing an address first.
        client.parseServerInput = [](const std::string& input) {
            if (input == "not a server") throw ActivityPubError(Case::invalidServerURL);
            return server;
        };
        client.startOAuth = [this](const std::string& serverURL, std::stop_token) {
            EXPECT_EQ(serverURL, server);
            return startAnswer();
        };
        // Only the login with "state-1" and its own callback may reach the exchange. A callback
        // that slipped past the state check would fail these expectations, even if the test itself
        // did not look for it.
        client.completeOAuth = [this](const ActivityPubPendingLogin& login, const std::string& url,
                                      std::stop_token stop) {
            EXPECT_EQ(login, pendingLogin());
            EXPECT_EQ(url, callbackURL());
            return completeAnswer(stop);
        };
        client.verifyCredentials = [this](const std::string& serverURL, const std::string& accessToken,
                                          std::stop_token) {
            EXPECT_EQ(serverURL, server) << "the login's own server, whatever the keychain holds";
            EXPECT_EQ(accessToken, token);
            return verifyAnswer();
        };
        return client;
    }

    // Posts a callback as the "orvell://oauth/activitypub" route does.
    static void deliverCallback(const std::string& url) {
        platform::EventBus::shared().post(std::string(AppEvents::activityPubOAuthCallback), {},
                                          {{"callbackURL", url}});
    }

    // Connects until the browser shows the authorization page.
    void connectUntilAwaitingCallback(platform::TestStore<Feature>& store) {
        store.send(Feature::ServerInputChanged{"@alice@mastodon.example"},
                   [](State& state) { state.serverInput = "@alice@mastodon.example"; });
        store.send(Feature::ConnectButtonTapped{},
                   [](State& state) { state.status = Feature::Connecting{}; });
        store.receive(Feature::OAuthStarted{pendingLogin()}, [](State& state) {
            state.status = Feature::AwaitingBrowserAuth{};
            state.pendingLogin = pendingLogin();
        });
        waitForBrowser();
    }

    // The page opens once the login listens for its callback.
    void waitForBrowser() {
        // The page is opened from an effect by way of the main queue, so the loop has to drain
        // that queue as well as wait. The deadline turns a page that never opens into a failed
        // test instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (opened.size() < expectedPages && std::chrono::steady_clock::now() < deadline) {
            mainQueue().drain();
            std::this_thread::yield();
        }
        // ASSERT ends only this function, not the calling test. The exact comparison also catches
        // a page too many: a second login in one test expects 2 pages in total, not 1.
        ASSERT_EQ(opened.size(), expectedPages) << "the authorization page did not open";
        ++expectedPages;
    }

    // Drains first, so that an announcement still waiting on the main queue is counted. The result
    // is the total since the fixture was built, not since the last call.
    int announcements() {
        mainQueue().drain();
        return configurationState->configurationVersion();
    }

    std::vector<std::string> loggedLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries())
            lines.push_back(entry.text);
        return lines;
    }

public:
    // These are public because the failure cases assign them through a reference to this base
    // fixture, which protected access from a derived test class does not allow. They can be
    // replaced while a store is running, and the next call uses the new function.
    std::function<ActivityPubPendingLogin()> startAnswer = [] { return pendingLogin(); };
    std::function<std::string(std::stop_token)> completeAnswer = [](std::stop_token) { return token; };
    std::function<std::string()> verifyAnswer = [] { return std::string("alice"); };

protected:
    plintha::ScopedDiagnosticsLog diagnostics;
    FakeKeychain keychain;
    std::vector<std::string> opened;
    // The number of pages that should be open after the next wait, counted over the whole test and
    // raised by one after each successful wait.
    std::size_t expectedPages = 1;
    std::shared_ptr<ChannelConfigurationState> configurationState =
        std::make_shared<ChannelConfigurationState>(ChannelRegistryKey::testValue());
    // Declared last because members are built in order and destroyed in reverse: the keychain, the
    // configuration state and the answers exist before the scope uses them and outlive it.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<ActivityPubClientKey>(client());
        values.set<ActivityPubKeychainClientKey>(keychain.client());
        values.set<OpenURLClientKey>(OpenURLClient{.open = [this](const std::string& url) {
            EXPECT_TRUE(platform::MainQueue::shared().isCurrent());
            opened.push_back(url);
            return true;
        }});
        // The feature gets the same object the fixture holds, which is how announcements() can
        // read the version the feature raised.
        values.set<ChannelConfigurationStateKey>(configurationState);
    }};
};

TEST_F(ActivityPubAuthFeatureTest, ConnectingStoresTheVerifiedAccountOnlyOnceTheCallbackIsExchanged) {
    platform::TestStore<Feature> store(State{});
    connectUntilAwaitingCallback(store);
    EXPECT_THAT(opened, ElementsAre(pendingLogin().authorizationURL));
    EXPECT_THAT(keychain.calls, IsEmpty()) << "nothing is written before the account is verified";

    deliverCallback(callbackURL());
    store.receive(Feature::OAuthURLReceived{callbackURL()},
                  [](State& state) { state.status = Feature::ExchangingToken{}; });
    store.receive(Feature::AuthSucceeded{token, "alice"}, [](State& state) {
        state.status = Feature::Connected{"@alice@mastodon.example"};
        state.serverInput.clear();
        state.pendingLogin.reset();
    });
    store.finish();

    // A single "store" shows that the three items went in by one call, with no separate write of
    // the server address.
    EXPECT_THAT(keychain.calls, ElementsAre("store"));
    EXPECT_EQ(keychain.accessToken, token);
    EXPECT_EQ(keychain.serverURL, server);
    EXPECT_EQ(keychain.username, "alice");
    EXPECT_EQ(announcements(), 1);
    // Both secrets have passed through the feature by now, the client secret in the pending login
    // and the token in AuthSucceeded, so every line logged during a whole login is searched for
    // them.
    for (const auto& line : loggedLines()) {
        EXPECT_THAT(line, Not(HasSubstr(token)));
        EXPECT_THAT(line, Not(HasSubstr("client-secret")));
    }
}

TEST_F(ActivityPubAuthFeatureTest, ACallbackWithoutTheLoginsStateIsIgnored) {
    platform::TestStore<Feature> store(State{});
    connectUntilAwaitingCallback(store);

    // One callback carries a foreign state and the other none at all. The second element is
    // spelled as std::string because both elements of the braced list must have one type for it to
    // be deduced.
    for (const auto& forged :
         {callbackURL("state-of-another-login"), std::string("orvell://oauth/activitypub?code=c")}) {
        deliverCallback(forged);
        store.receive(Feature::OAuthURLReceived{forged});
    }
    EXPECT_THAT(loggedLines(), testing::Contains(HasSubstr("callback ignored — its state does not match")));

    // The login's own callback must still work after the ignored ones, which shows that they
    // neither used up the pending login nor ended the listening.
    deliverCallback(callbackURL());
    store.receive(Feature::OAuthURLReceived{callbackURL()},
                  [](State& state) { state.status = Feature::ExchangingToken{}; });
    store.receive<Feature::AuthSucceeded>([](State& state) {
        state.status = Feature::Connected{"@alice@mastodon.example"};
        state.serverInput.clear();
        state.pendingLogin.reset();
    });
}

TEST_F(ActivityPubAuthFeatureTest, ACallbackWhileNoLoginWaitsIsDropped) {
    // The callback matches the pending login here, so only the status can make the feature drop
    // it. This is what keeps a callback delivered twice from being exchanged twice. The action is
    // sent by hand, since no connect effect runs in these stores to pass it on.
    platform::TestStore<Feature> store(
        State{.status = Feature::ExchangingToken{}, .pendingLogin = pendingLogin()});
    store.send(Feature::OAuthURLReceived{callbackURL()});
    platform::TestStore<Feature> idle(State{});
    idle.send(Feature::OAuthURLReceived{callbackURL()});
}

TEST_F(ActivityPubAuthFeatureTest, FailuresKeepTheStoredAccountAndTheInput) {
    keychain.holdAccount();
    // The first case fails in the exchange, the other two in the verification after a token was
    // already given. The first text is the error's own description: with 66 characters it is under
    // the limit of 100 and is shown unchanged.
    const std::vector<std::pair<std::function<void(ActivityPubAuthFeatureTest&)>, std::string>> cases{
        {[](ActivityPubAuthFeatureTest& test) {
             test.completeAnswer = [](std::stop_token) -> std::string {
                 throw ActivityPubError::oauthFailed("The provided authorization grant is invalid");
             };
         },
         "Authentication failed: The provided authorization grant is invalid"},
        {[](ActivityPubAuthFeatureTest& test) {
             test.verifyAnswer = []() -> std::string { throw ActivityPubError(Case::tokenExpired); };
         },
         "Connection expired. Please reconnect."},
        {[](ActivityPubAuthFeatureTest& test) {
             test.verifyAnswer = []() -> std::string {
                 throw ActivityPubError::networkError(HttpRequestError::transport(
                     platform::HttpError(platform::HttpErrorCode::cannotFindHost)));
             };
         },
         "Server not found. Please check the address and try again."},
    };
    for (const auto& [arrange, message] : cases) {
        SCOPED_TRACE(message);
        arrange(*this);
        platform::TestStore<Feature> store(State{});
        connectUntilAwaitingCallback(store);
        deliverCallback(callbackURL());
        store.receive(Feature::OAuthURLReceived{callbackURL()},
                      [](State& state) { state.status = Feature::ExchangingToken{}; });
        store.receive(Feature::AuthFailed{message}, [&](State& state) {
            state.status = Feature::Failed{message};
            state.pendingLogin.reset();
        });
        store.finish();
        EXPECT_EQ(store.state().serverInput, "@alice@mastodon.example");
        // The usual answers must be restored before the next case. If the failing exchange stayed
        // in place, the second case would stop there and never reach its failing verification.
        completeAnswer = [](std::stop_token) { return token; };
        verifyAnswer = [] { return std::string("alice"); };
    }
    // Checked once after the loop, since the keychain and the version are shared by all three
    // cases: a write in any of them would show here.
    EXPECT_THAT(keychain.calls, IsEmpty());
    EXPECT_EQ(keychain.accessToken, "old-token");
    EXPECT_EQ(keychain.serverURL, "https://old.example");
    EXPECT_EQ(announcements(), 0);
}

TEST_F(ActivityPubAuthFeatureTest, UnusableInputOrARefusingServerFailsTheConnect) {
    platform::TestStore<Feature> store(State{.serverInput = "not a server"});
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    store.receive(Feature::AuthFailed{"Invalid server URL"},
                  [](State& state) { state.status = Feature::Failed{"Invalid server URL"}; });

    // The same store goes on from its failed status, so this also shows that a failure does not
    // block another connect. Typing changes only the input and leaves the failure on display until
    // the next tap.
    startAnswer = []() -> ActivityPubPendingLogin { throw ActivityPubError(Case::unsupportedServer); };
    const std::string unsupported =
        "This server doesn't look like a Mastodon or ActivityPub server. Is the address correct?";
    store.send(Feature::ServerInputChanged{"mastodon.example"},
               [](State& state) { state.serverInput = "mastodon.example"; });
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    store.receive(Feature::AuthFailed{unsupported},
                  [&](State& state) { state.status = Feature::Failed{unsupported}; });
    EXPECT_THAT(keychain.calls, IsEmpty());
}

TEST_F(ActivityPubAuthFeatureTest, AnAccountThatCannotBeStoredWhollyIsCleared) {
    keychain.holdAccount();
    // The second of the three writes fails, so the token is already replaced. Unlike a failure
    // before storing, the old account can no longer be kept, and clearing all items is what avoids
    // a mixed one.
    keychain.failingItem = "serverURL";
    platform::TestStore<Feature> store(State{});
    connectUntilAwaitingCallback(store);
    deliverCallback(callbackURL());
    store.receive(Feature::OAuthURLReceived{callbackURL()},
                  [](State& state) { state.status = Feature::ExchangingToken{}; });
    const std::string message = "Could not save credentials. Please check Keychain access and try again.";
    store.receive<Feature::AuthSucceeded>([&](State& state) {
        state.status = Feature::Failed{message};
        state.pendingLogin.reset();
    });
    store.finish();
    EXPECT_THAT(keychain.calls, ElementsAre("store", "clear"));
    EXPECT_EQ(keychain.accessToken, std::nullopt) << "the new token must not stay beside the old server";
    // The version rises although the login failed, because the account that was connected before
    // is gone.
    EXPECT_EQ(announcements(), 1);
}

TEST_F(ActivityPubAuthFeatureTest, CancelEndsTheLoginAndKeepsTheAccount) {
    keychain.holdAccount();
    platform::TestStore<Feature> store(State{});
    connectUntilAwaitingCallback(store);

    store.send(Feature::CancelAuthTapped{}, [](State& state) {
        state.status = Feature::Idle{};
        state.pendingLogin.reset();
    });
    // The callback matches the cancelled login, yet no action is expected from it: cancelling also
    // ends the listening. The drain gives a wrongly surviving listener the chance to show itself
    // before the store is finished.
    deliverCallback(callbackURL());
    mainQueue().drain();
    store.finish();

    EXPECT_THAT(keychain.calls, IsEmpty());
    EXPECT_EQ(keychain.accessToken, "old-token");
    EXPECT_EQ(announcements(), 0);
}

TEST_F(ActivityPubAuthFeatureTest, DisconnectDuringTheExchangeKeepsTheLateTokenOut) {
    // Both are declared before the store, so they outlive it; the exchange running on behalf of
    // the store uses them by reference.
    std::mutex mutex;
    std::condition_variable_any cancelled;
    completeAnswer = [&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        // The predicate is always false and nobody notifies, so the wait ends only when a stop is
        // requested. The token is then returned all the same, like a server answer that arrives
        // after the login was cancelled.
        cancelled.wait(lock, stop, [] { return false; });
        return token;
    };
    keychain.holdAccount();
    platform::TestStore<Feature> store(State{});
    connectUntilAwaitingCallback(store);
    deliverCallback(callbackURL());
    store.receive(Feature::OAuthURLReceived{callbackURL()},
                  [](State& state) { state.status = Feature::ExchangingToken{}; });

    store.send(Feature::DisconnectTapped{}, [](State& state) {
        state.status = Feature::Idle{};
        state.pendingLogin.reset();
    });
    store.finish();

    // The late token leaves no "store" behind the "clear", so the disconnected account does not
    // come back. The version rises once, for the disconnect.
    EXPECT_THAT(keychain.calls, ElementsAre("clear"));
    EXPECT_EQ(keychain.accessToken, std::nullopt);
    EXPECT_EQ(announcements(), 1);
}

TEST_F(ActivityPubAuthFeatureTest, ASecondConnectReplacesTheFirstLogin) {
    platform::TestStore<Feature> store(State{});
    startAnswer = [] { return pendingLogin("state-0"); };
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    store.receive(Feature::OAuthStarted{pendingLogin("state-0")}, [](State& state) {
        state.status = Feature::AwaitingBrowserAuth{};
        state.pendingLogin = pendingLogin("state-0");
    });
    waitForBrowser();

    startAnswer = [] { return pendingLogin(); };
    // The second connect drops the first pending login at once, before the server has answered
    // again, so between the two registrations no callback has a login to match.
    store.send(Feature::ConnectButtonTapped{}, [](State& state) {
        state.status = Feature::Connecting{};
        state.pendingLogin.reset();
    });
    store.receive(Feature::OAuthStarted{pendingLogin()}, [](State& state) {
        state.status = Feature::AwaitingBrowserAuth{};
        state.pendingLogin = pendingLogin();
    });
    waitForBrowser();
    // This callback belongs to the replaced login: it carries "state-0" while "state-1" is
    // pending, so it arrives without changing the state.
    deliverCallback(callbackURL("state-0"));
    store.receive(Feature::OAuthURLReceived{callbackURL("state-0")});
    // The second login is still waiting for its callback; cancelling it ends the effect that
    // listens, so nothing is left running when the test ends.
    store.send(Feature::CancelAuthTapped{}, [](State& state) {
        state.status = Feature::Idle{};
        state.pendingLogin.reset();
    });
}

// One row of the appear test: what the keychain holds, the status before the view appears and the
// status expected after it. The name becomes part of the test name, so it must be unique and made
// of letters, digits or underscores.
struct AppearCase {
    const char* name;
    bool hasToken;
    bool hasUsername;
    Feature::AuthStatus before;
    Feature::AuthStatus after;
};

class ActivityPubAuthAppearTest : public ActivityPubAuthFeatureTest,
                                  public ::testing::WithParamInterface<AppearCase> {};

TEST_P(ActivityPubAuthAppearTest, ShowsTheStoredAccount) {
    if (GetParam().hasToken) keychain.accessToken = "old-token";
    if (GetParam().hasUsername) keychain.username = "olduser";
    // The server is present in every row, so the user name alone decides whether the fake keychain
    // can give a full handle.
    keychain.serverURL = "https://old.example";
    platform::TestStore<Feature> store(State{.status = GetParam().before});
    store.send(Feature::OnAppear{}, [](State& state) { state.status = GetParam().after; });
}

// Connected is shown only when both a token and a handle are stored. If either is missing, a
// leftover Connected falls back to Idle, while a Failed stays so that its message is not lost when
// the view appears again.
INSTANTIATE_TEST_SUITE_P(Statuses, ActivityPubAuthAppearTest,
                         ::testing::Values(AppearCase{"StoredAccount", true, true, Feature::Idle{},
                                                      Feature::Connected{"@olduser@old.example"}},
                                           AppearCase{"TokenWithoutHandleKeepsAFailure", true, false,
                                                      Feature::Failed{"x"}, Feature::Failed{"x"}},
                                           AppearCase{"TokenWithoutHandleEndsConnected", true, false,
                                                      Feature::Connected{"@a@b"}, Feature::Idle{}},
                                           AppearCase{"HandleWithoutToken", false, true,
                                                      Feature::Connected{"@a@b"}, Feature::Idle{}}),
                         [](const auto& info) { return info.param.name; });

TEST(ActivityPubAuthMessageTest, GivesEachFailureItsText) {
    // Wraps the platform error twice, first as a transport error of the request and then as a
    // network error of the client. The message has to look through both layers to find the code.
    const auto transport = [](platform::HttpErrorCode code) {
        return ActivityPubError::networkError(HttpRequestError::transport(platform::HttpError(code)));
    };
    EXPECT_EQ(Feature::message(transport(platform::HttpErrorCode::cannotConnectToHost)),
              "Could not connect to the server. Please check your internet connection.");
    EXPECT_EQ(Feature::message(transport(platform::HttpErrorCode::networkConnectionLost)),
              "Could not connect to the server. Please check your internet connection.");
    EXPECT_EQ(Feature::message(transport(platform::HttpErrorCode::cannotFindHost)),
              "Server not found. Please check the address and try again.");
    EXPECT_EQ(Feature::message(transport(platform::HttpErrorCode::secureConnectionFailed)),
              "Could not establish a secure connection to the server.");
    EXPECT_EQ(Feature::message(ActivityPubError(Case::unsupportedServer)),
              "This server doesn't look like a Mastodon or ActivityPub server. Is the address correct?");
    EXPECT_EQ(Feature::message(ActivityPubError(Case::invalidHandle)),
              "Invalid Mastodon handle format. Use @username@server or server URL.");
    // The two sides of the length limit: a description of 99 characters is shown as it is, while
    // one of 100 is replaced by the general text.
    EXPECT_EQ(Feature::message(std::runtime_error(std::string(99, 'x'))), std::string(99, 'x'));
    EXPECT_EQ(Feature::message(std::runtime_error(std::string(100, 'x'))),
              "Could not connect to the server. Please check the address and try again.");
}

} // namespace
} // namespace orvell
