/*
 * Drives the login through a test store, feeding it actions and checking each status change and
 * follow-up action in order. Time moves only when a test advances the clock, posted main-queue
 * work runs when the queue is drained, and credentials live in a fake keychain except in the last
 * two tests, which bind a real instance client. The fixture supplies these through a dependency
 * scope, so a feature built without arguments picks them up. Effects may call the fakes from other
 * threads, which is why the shared request and page records are guarded by a mutex.
 */
#include "core/features/lastfmlogin/LastFMAuthFeature.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/lastfm/LastFMError.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/events/EventBus.h"
#include "platform/http/HttpError.h"
#include "platform/keychain/KeychainError.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using Feature = LastFMAuthFeature;
using State = Feature::State;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The lengths of these two values, 18 and 28, are spelled out in the expected log lines, so
// changing either text means changing those numbers.
constexpr const char* token = "request-token-0001";
constexpr const char* sessionKey = "session-key-abcdefghijklmnop";
// Must equal what the fake authURL below builds from the token.
constexpr const char* authPage = "https://www.last.fm/api/auth/?api_key=test-key&token=request-token-0001";

platform::ManualMainQueue& mainQueue() {
    // The cast to a reference throws std::bad_cast if the shared queue is not the manual one, so
    // these tests depend on that queue being installed.
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// What Last.fm answers auth.getSession for a token the user has not yet approved.
LastFMError notYetAuthorised() {
    return LastFMError::apiError(14, "Unauthorized Token - This token has not been authorized");
}

// Also provides its own what() text as an expected value, so the exchange test does not repeat the
// wording of a transport error.
LastFMError networkDown() {
    return LastFMError::networkError(
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::cannotConnectToHost)));
}

// A keychain in memory whose writes can be made to fail.
struct FakeKeychain {
    std::optional<std::string> sessionKey{};
    std::optional<std::string> username{};
    bool failSessionKeyWrite = false;
    bool failUsernameWrite = false;
    // Records attempted writes and clears in order, but no reads, so an empty list means that the
    // stored credentials were not touched.
    std::vector<std::string> calls{};

    // The functions capture this, so they see later changes to the fields, and the fake must stay
    // at its address for as long as a client is in use. Signed in here means that a session key is
    // present, whatever the username.
    LastFMKeychainClient client() {
        return {
            .sessionKey = [this] { return sessionKey; },
            .username = [this] { return username; },
            .isAuthenticated = [this] { return sessionKey.has_value(); },
            .setSessionKey =
                [this](const std::string& key) {
                    // Recorded before the possible throw, so a refused write still shows in the
                    // list while the stored value stays as it was.
                    calls.push_back("setSessionKey");
                    if (failSessionKeyWrite)
                        throw platform::KeychainError(platform::KeychainErrorCode::unavailable);
                    sessionKey = key;
                },
            .setUsername =
                [this](const std::string& name) {
                    calls.push_back("setUsername");
                    if (failUsernameWrite)
                        throw platform::KeychainError(platform::KeychainErrorCode::unavailable);
                    username = name;
                },
            .clear =
                [this] {
                    calls.push_back("clear");
                    sessionKey.reset();
                    username.reset();
                },
        };
    }
};

// Holds the fakes and the steps the tests share. Tests set answers and stored credentials on the
// fixture before acting, and the clients read them when called.
class LastFMAuthFeatureTest : public ::testing::Test {
protected:
    LastFMAuthFeatureTest() { diagnostics.start(); }
    // A page still waiting to be opened must not outlive the fixture it reports to.
    ~LastFMAuthFeatureTest() override { mainQueue().drain(); }

    // Answers the next session requests, in order; once they are used up every request fails as
    // not yet authorised.
    void answerSessionRequests(std::vector<std::function<LastFMSession()>> answers) {
        const std::lock_guard lock(mutex);
        sessionAnswers = std::move(answers);
    }

    int sessionRequestCount() {
        const std::lock_guard lock(mutex);
        return sessionRequests;
    }

    std::vector<std::string> openedPages() {
        const std::lock_guard lock(mutex);
        return opened;
    }

    // The announcements that reached the rest of the application.
    int announcements() {
        // The drain lets announcements still queued on the main queue arrive before the version is
        // read. The number keeps growing over a test, so a test with several rounds has to compare
        // it with an earlier reading.
        mainQueue().drain();
        return configurationState->configurationVersion();
    }

    LastFMClient client() {
        auto client = LastFMClientKey::testValue();
        // Looks up tokenAnswer at the time of the call, so a test can replace it after the
        // dependency scope has already copied the client.
        client.getToken = [this](std::stop_token) { return tokenAnswer(); };
        client.getSession = [this](const std::string& requested, std::stop_token) {
            // Used when the queue of answers is empty. A test that sets no answers therefore
            // behaves like a user who has not approved the token.
            std::function<LastFMSession()> answer = []() -> LastFMSession { throw notYetAuthorised(); };
            {
                // The lock covers only the counter and the queue. The answer runs after it is
                // released, so one that throws or takes time does not hold up the test's own
                // reads.
                const std::lock_guard lock(mutex);
                ++sessionRequests;
                EXPECT_EQ(requested, token);
                if (!sessionAnswers.empty()) {
                    answer = std::move(sessionAnswers.front());
                    sessionAnswers.erase(sessionAnswers.begin());
                }
            }
            return answer();
        };
        client.validateSession = [this](const std::string& key, std::stop_token) {
            EXPECT_EQ(key, sessionKey);
            return validateAnswer();
        };
        client.authURL = [](const std::string& requested) {
            return "https://www.last.fm/api/auth/?api_key=test-key&token=" + requested;
        };
        return client;
    }

    // Connects and waits out the pause until the first poll is due in one interval.
    void connectUntilPolling(platform::TestStore<Feature>& store) {
        store.send(Feature::ConnectClicked{},
                   [](State& state) { state.status = Feature::RequestingToken{}; });
        store.receive(Feature::TokenReceived{token},
                      [](State& state) { state.status = Feature::WaitingForBrowser{token}; });
        // Waits until the effect is asleep on the test clock, so that the advance below wakes it
        // and does not run ahead of it.
        clock->waitForSleepers(1);
        clock->advance(Feature::browserPause);
        store.receive(Feature::StartPolling{token});
        // Now the sleeper is the poll timer. Returning before it sleeps would let a following tick
        // advance the clock too early.
        clock->waitForSleepers(1);
    }

    // Consumes the tick but not the answer to its poll: a session must be received by the test,
    // and a failed poll sends nothing. Before another tick, wait for the timer to sleep again.
    void tick(platform::TestStore<Feature>& store) {
        clock->advance(Feature::pollInterval);
        store.receive(Feature::PollTick{token});
    }

    std::vector<std::string> loggedLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries())
            lines.push_back(entry.text);
        return lines;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    std::mutex mutex;
    std::vector<std::function<LastFMSession()>> sessionAnswers;
    int sessionRequests = 0;
    std::vector<std::string> opened;
    std::function<std::string()> tokenAnswer = [] { return std::string(token); };
    std::function<bool()> validateAnswer = [] { return true; };
    FakeKeychain keychain;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::shared_ptr<ChannelConfigurationState> configurationState =
        std::make_shared<ChannelConfigurationState>(ChannelRegistryKey::testValue());
    // Declared last, so the fakes it captures exist before it is built and are destroyed after it.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<LastFMClientKey>(client());
        values.set<LastFMKeychainClientKey>(keychain.client());
        values.set<OpenURLClientKey>(OpenURLClient{.open = [this](const std::string& url) {
            // The effect must post the opening to the main queue; calling open directly from its
            // own thread would fail here.
            EXPECT_TRUE(platform::MainQueue::shared().isCurrent());
            const std::lock_guard lock(mutex);
            opened.push_back(url);
            return true;
        }});
        values.set<ChannelConfigurationStateKey>(configurationState);
        values.set<platform::ClockKey>(clock);
    }};
};

TEST_F(LastFMAuthFeatureTest, ConnectingOpensThePageThenPollsUntilTheSessionIsStored) {
    std::vector<std::string> events;
    const auto observation = platform::EventBus::shared().observe(
        AppEvents::channelConfigurationChanged(), platform::Delivery::postingThread,
        [&](const platform::Event& event) { events.push_back(event.name); });
    // The first poll is refused and the second brings the session, so the loop has to survive one
    // failure.
    answerSessionRequests({[]() -> LastFMSession { throw notYetAuthorised(); },
                           [] {
                               return LastFMSession{sessionKey, "rj"};
                           }});
    platform::TestStore<Feature> store(State{});

    store.send(Feature::ConnectClicked{}, [](State& state) { state.status = Feature::RequestingToken{}; });
    store.receive(Feature::TokenReceived{token},
                  [](State& state) { state.status = Feature::WaitingForBrowser{token}; });
    clock->waitForSleepers(1);
    // The opening is only posted by the effect, so the page is recorded once the queue has been
    // drained.
    mainQueue().drain();
    EXPECT_THAT(openedPages(), ElementsAre(authPage));

    // Polling begins only once the whole pause has passed.
    clock->advance(Feature::browserPause - 1ms);
    // At 4.999 s the pause is still the one sleeper; the last millisecond ends it and brings
    // StartPolling.
    EXPECT_EQ(clock->sleeperCount(), 1u);
    clock->advance(1ms);
    store.receive(Feature::StartPolling{token});
    clock->waitForSleepers(1);
    // Starting the timer sends no request by itself; the first goes out with the first tick, 3 s
    // later.
    EXPECT_EQ(sessionRequestCount(), 0);

    tick(store);
    clock->waitForSleepers(1);
    tick(store);
    store.receive(Feature::SessionReceived{sessionKey, "rj"},
                  [](State& state) { state.status = Feature::Authorized{"rj"}; });
    store.finish();

    EXPECT_EQ(sessionRequestCount(), 2);
    EXPECT_EQ(keychain.sessionKey, sessionKey);
    EXPECT_EQ(keychain.username, "rj");
    EXPECT_EQ(announcements(), 1);
    EXPECT_THAT(events, ElementsAre(AppEvents::channelConfigurationChanged()));
    EXPECT_EQ(clock->sleeperCount(), 0u) << "the polling loop ends with the session";
}

TEST_F(LastFMAuthFeatureTest, LogLinesGiveTheLengthsOfTokensAndKeysNeverTheirText) {
    answerSessionRequests({[] { return LastFMSession{sessionKey, "rj"}; }});
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);
    tick(store);
    store.receive(Feature::SessionReceived{sessionKey, "rj"},
                  [](State& state) { state.status = Feature::Authorized{"rj"}; });
    store.finish();

    const auto lines = loggedLines();
    // Asks for these lines among others, so further log lines do not break the test. The loop
    // below then searches every recorded line for the secret texts.
    EXPECT_THAT(lines,
                ::testing::IsSupersetOf({
                    "Auth: connectClicked → state=requestingToken",
                    "Auth: tokenReceived, length=18 → state=waitingForBrowser",
                    "Auth: _startPolling — beginning 3s poll cycle for token length=18",
                    "Auth: sessionReceived for username=rj, sessionKey length=28 — persisting to keychain",
                    "Auth: sessionReceived → keychain persisted, state=authorized",
                }));
    for (const auto& line : lines) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr(token)));
        EXPECT_THAT(line, ::testing::Not(HasSubstr(sessionKey)));
    }
}

// The service answers the same way for a token not yet approved and for one it cannot find, and
// may be briefly out of reach, so no failure ends the wait; only the user or a session does.
TEST_F(LastFMAuthFeatureTest, PollFailuresOfAnyKindKeepWaitingEveryThreeSecondsForTenMinutes) {
    const std::vector<std::function<LastFMSession()>> failures{
        []() -> LastFMSession { throw notYetAuthorised(); },
        []() -> LastFMSession { throw LastFMError::apiError(4, "Invalid authentication token supplied"); },
        []() -> LastFMSession { throw LastFMError(LastFMError::Case::serviceOffline); },
        []() -> LastFMSession { throw LastFMError(LastFMError::Case::rateLimitExceeded); },
        []() -> LastFMSession { throw networkDown(); },
        []() -> LastFMSession { throw std::runtime_error("unexpected"); },
    };
    std::vector<std::function<LastFMSession()>> answers;
    // 200 ticks of 3 s make 600 s, the ten minutes in the test's name.
    constexpr int ticks = 200;
    // Cycles through the six failures: index 6 starts again with the first, so each kind occurs at
    // least 33 times.
    for (int index = 0; index < ticks; ++index)
        answers.push_back(failures[index % failures.size()]);
    answerSessionRequests(answers);
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);

    for (int index = 0; index < ticks; ++index) {
        tick(store);
        // The timer must be asleep again before the next advance, or a tick could be missed and
        // the count of 200 requests would not hold.
        clock->waitForSleepers(1);
    }
    ASSERT_EQ(store.state().status, Feature::AuthStatus{Feature::WaitingForBrowser{token}});

    store.send(Feature::CancelAuthClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    store.finish();
    EXPECT_EQ(sessionRequestCount(), ticks);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    EXPECT_EQ(announcements(), 0);
}

TEST_F(LastFMAuthFeatureTest, CompletingExchangesTheTokenAtOnceAndEndsPolling) {
    // One answer is enough: no tick has run when the user completes, so the exchange is the first
    // session request.
    answerSessionRequests({[] { return LastFMSession{sessionKey, "rj"}; }});
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);

    store.send(Feature::CompleteAuthClicked{},
               [](State& state) { state.status = Feature::ExchangingToken{}; });
    // Checked straight after the send, before the session is received, so it is the click itself
    // that ends the timer and not the later success.
    EXPECT_EQ(clock->sleeperCount(), 0u) << "the polling loop was cancelled";
    store.receive(Feature::SessionReceived{sessionKey, "rj"},
                  [](State& state) { state.status = Feature::Authorized{"rj"}; });
    store.finish();
    EXPECT_EQ(keychain.username, "rj");
    EXPECT_EQ(announcements(), 1);
}

// Unlike a poll, the exchange the user asked for reports what went wrong.
TEST_F(LastFMAuthFeatureTest, AFailedExchangeShowsTheServicesError) {
    const std::vector<std::pair<std::function<LastFMSession()>, std::string>> cases{
        {[]() -> LastFMSession { throw notYetAuthorised(); },
         "Last.fm API error 14: Unauthorized Token - This token has not been authorized"},
        {[]() -> LastFMSession { throw LastFMError(LastFMError::Case::serviceOffline); },
         "Last.fm service is temporarily offline"},
        {[]() -> LastFMSession { throw networkDown(); }, networkDown().what()},
    };
    for (const auto& [answer, text] : cases) {
        SCOPED_TRACE(text);
        // Refilled in each round because an answer is removed from the queue once used. The store
        // starts directly in the browser wait, which skips the token request and the pause.
        answerSessionRequests({answer});
        platform::TestStore<Feature> store(State{.status = Feature::WaitingForBrowser{token}});

        store.send(Feature::CompleteAuthClicked{},
                   [](State& state) { state.status = Feature::ExchangingToken{}; });
        store.receive(Feature::AuthFailed{text}, [&](State& state) { state.status = Feature::Failed{text}; });
    }
    EXPECT_THAT(keychain.calls, IsEmpty());
    EXPECT_EQ(announcements(), 0);
}

TEST_F(LastFMAuthFeatureTest, AFailedTokenRequestShowsTheServicesError) {
    tokenAnswer = []() -> std::string { throw LastFMError::apiError(26, "Suspended API key"); };
    // Starts from an earlier failure to show that connecting again replaces the old error before
    // the new one arrives.
    platform::TestStore<Feature> store(State{.status = Feature::Failed{"earlier"}});

    store.send(Feature::ConnectClicked{}, [](State& state) { state.status = Feature::RequestingToken{}; });
    store.receive(Feature::TokenRequestFailed{"Last.fm API error 26: Suspended API key"}, [](State& state) {
        state.status = Feature::Failed{"Last.fm API error 26: Suspended API key"};
    });
    store.finish();
    EXPECT_THAT(openedPages(), IsEmpty());
}

TEST_F(LastFMAuthFeatureTest, CompleteOutsideTheBrowserWaitChangesAndStartsNothing) {
    // Lists the five statuses other than WaitingForBrowser, the one from which completing is
    // allowed.
    const std::vector<Feature::AuthStatus> statuses{Feature::Idle{}, Feature::RequestingToken{},
                                                    Feature::ExchangingToken{}, Feature::Authorized{"rj"},
                                                    Feature::Failed{"Session expired"}};
    for (const auto& status : statuses) {
        platform::TestStore<Feature> store(State{.status = status});
        // No expected change is given, so the status has to stay as it was.
        store.send(Feature::CompleteAuthClicked{});
    }
    EXPECT_EQ(sessionRequestCount(), 0);
}

TEST_F(LastFMAuthFeatureTest, CancellingDuringThePauseStartsNoPolling) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::ConnectClicked{}, [](State& state) { state.status = Feature::RequestingToken{}; });
    store.receive(Feature::TokenReceived{token},
                  [](State& state) { state.status = Feature::WaitingForBrowser{token}; });
    clock->waitForSleepers(1);

    store.send(Feature::CancelAuthClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    clock->advance(Feature::browserPause);
    // The pause runs under no cancel ID, so its action still arrives after the cancel. It has to
    // be received here, and it must leave the state alone and start no timer.
    store.receive(Feature::StartPolling{token});
    store.finish();

    EXPECT_EQ(clock->sleeperCount(), 0u);
    EXPECT_EQ(sessionRequestCount(), 0);
}

TEST_F(LastFMAuthFeatureTest, CancellingWhilePollingEndsTheLoop) {
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);
    tick(store);
    clock->waitForSleepers(1);

    store.send(Feature::CancelAuthClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    store.finish();
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // The single request belongs to the tick before the cancel.
    EXPECT_EQ(sessionRequestCount(), 1);
}

TEST_F(LastFMAuthFeatureTest, ASecondStartReplacesTheRunningLoop) {
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);

    // Repeats an action that normally comes from the pause, while a loop is already running.
    store.send(Feature::StartPolling{token});
    clock->waitForSleepers(1);
    // Two sleepers would mean two loops and two polls in each interval. The ticks that follow
    // check that the remaining loop still beats.
    EXPECT_EQ(clock->sleeperCount(), 1u);
    tick(store);
    clock->waitForSleepers(1);
    tick(store);

    store.send(Feature::CancelAuthClicked{}, [](State& state) { state.status = Feature::Idle{}; });
}

// Any other way out of the wait ends polling at the next tick.
TEST_F(LastFMAuthFeatureTest, ATickAfterTheWaitEndedStopsTheLoop) {
    keychain.sessionKey = sessionKey;
    keychain.username = "rj";
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);

    // Appearing finds the stored credentials and leaves the wait without cancelling the timer, so
    // the loop is still running at this point.
    store.send(Feature::OnAppear{}, [](State& state) { state.status = Feature::Authorized{"rj"}; });
    tick(store);
    store.finish();

    EXPECT_EQ(clock->sleeperCount(), 0u);
    // The tick that finds the wait over stops the timer and sends no request.
    EXPECT_EQ(sessionRequestCount(), 0);
}

TEST_F(LastFMAuthFeatureTest, ASessionArrivingWhileNoLoginRunsIsIgnored) {
    platform::TestStore<Feature> store(State{});
    // Both answers are sent while the status is Idle; neither may change it, write to the keychain
    // or open a page.
    store.send(Feature::SessionReceived{sessionKey, "rj"});
    store.send(Feature::TokenReceived{token});
    store.finish();
    EXPECT_EQ(keychain.sessionKey, std::nullopt);
    EXPECT_TRUE(openedPages().empty());
    EXPECT_EQ(announcements(), 0);
}

// The session request is still on its way when the user leaves the login: its answer, arriving as
// the cancellation does, must not sign them in again.
TEST_F(LastFMAuthFeatureTest, ASessionArrivingAfterCancelOrDisconnectIsNotStored) {
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "disconnect" : "cancel");
        // Fulfilled once the request has begun, so the test cancels a running request and not one
        // that has yet to start. Declared before the store, which is therefore destroyed first.
        std::promise<void> asked;
        auto exchange = client();
        exchange.getSession = [&asked](const std::string&, std::stop_token stop) {
            asked.set_value();
            std::promise<void> cancelled;
            // Holds the request until its stop token fires and then returns a session anyway,
            // which is the late answer under test. If the stop came earlier, the callback runs at
            // once and the wait does not block.
            std::stop_callback onCancel(stop, [&cancelled] { cancelled.set_value(); });
            cancelled.get_future().wait();
            return LastFMSession{sessionKey, "rj"};
        };
        // Replaces only the client; the other members take their defaults from the fixture's
        // dependency scope.
        platform::TestStore<Feature> store(State{.status = Feature::WaitingForBrowser{token}},
                                           Feature{.client = exchange});
        store.send(Feature::CompleteAuthClicked{},
                   [](State& state) { state.status = Feature::ExchangingToken{}; });
        asked.get_future().wait();

        if (disconnect) {
            store.send(Feature::DisconnectClicked{}, [](State& state) { state.status = Feature::Idle{}; });
        } else {
            store.send(Feature::CancelAuthClicked{}, [](State& state) { state.status = Feature::Idle{}; });
        }
        store.finish();

        EXPECT_EQ(keychain.sessionKey, std::nullopt);
        EXPECT_EQ(keychain.username, std::nullopt);
    }
}

TEST_F(LastFMAuthFeatureTest, AKeychainThatRefusesTheSessionFailsButStillAnnounces) {
    struct Case {
        bool failSessionKey;
        bool failUsername;
        std::vector<std::string> calls;
        std::optional<std::string> storedKey;
    };
    const std::vector<Case> cases{
        {true, false, {"setSessionKey"}, std::nullopt},
        {false, true, {"setSessionKey", "setUsername"}, sessionKey},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.calls.size());
        // Assigned into the same object, so the functions that captured its address work on the
        // new values.
        keychain = FakeKeychain{.failSessionKeyWrite = expected.failSessionKey,
                                .failUsernameWrite = expected.failUsername};
        // The configuration state is shared by both rounds, so the second already starts from the
        // first one's announcement.
        const int announcedBefore = announcements();
        platform::TestStore<Feature> store(State{});
        connectUntilPolling(store);

        // Sent by hand during the browser wait in place of a poll's answer, so no tick is needed.
        store.send(Feature::SessionReceived{sessionKey, "rj"},
                   [](State& state) { state.status = Feature::Failed{"Failed to save credentials"}; });
        store.finish();

        EXPECT_EQ(keychain.calls, expected.calls);
        EXPECT_EQ(keychain.sessionKey, expected.storedKey);
        EXPECT_EQ(keychain.username, std::nullopt);
        EXPECT_EQ(clock->sleeperCount(), 0u) << "polling ends";
        EXPECT_EQ(announcements(), announcedBefore + 1);
    }
    int failureLines = 0;
    for (const auto& line : loggedLines())
        failureLines += line.starts_with("🔴 Auth: sessionReceived — keychain write FAILED: ") ? 1 : 0;
    // One failure line for each of the two cases.
    EXPECT_EQ(failureLines, 2);
}

TEST_F(LastFMAuthFeatureTest, DisconnectingClearsTheCredentialsEndsPollingAndAnnounces) {
    keychain.sessionKey = "old-key";
    keychain.username = "old-user";
    platform::TestStore<Feature> store(State{});
    connectUntilPolling(store);

    store.send(Feature::DisconnectClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    store.finish();

    // Connecting and polling write nothing to the keychain, so the clearing is the sole call
    // recorded.
    EXPECT_THAT(keychain.calls, ElementsAre("clear"));
    EXPECT_EQ(keychain.sessionKey, std::nullopt);
    EXPECT_EQ(keychain.username, std::nullopt);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    EXPECT_EQ(announcements(), 1);
}

TEST_F(LastFMAuthFeatureTest, AppearingReportsStoredCredentialsOnlyWhenBothAreThere) {
    struct Case {
        std::optional<std::string> storedKey;
        std::optional<std::string> storedUsername;
        Feature::AuthStatus before;
        Feature::AuthStatus after;
    };
    // In the first two rows both values are stored and the status becomes Authorized, even from a
    // failure. In the other three something is missing and the earlier status stays, including
    // Authorized with nothing stored.
    const std::vector<Case> cases{
        {sessionKey, "rj", Feature::Idle{}, Feature::Authorized{"rj"}},
        {sessionKey, "rj", Feature::Failed{"Session expired"}, Feature::Authorized{"rj"}},
        {std::nullopt, "rj", Feature::Idle{}, Feature::Idle{}},
        {sessionKey, std::nullopt, Feature::Failed{"x"}, Feature::Failed{"x"}},
        {std::nullopt, std::nullopt, Feature::Authorized{"rj"}, Feature::Authorized{"rj"}},
    };
    for (const auto& [storedKey, storedUsername, before, after] : cases) {
        keychain.sessionKey = storedKey;
        keychain.username = storedUsername;
        platform::TestStore<Feature> store(State{.status = before});
        store.send(Feature::OnAppear{}, [&](State& state) { state.status = after; });
    }
    // Appearing reads the keychain but does not write to it.
    EXPECT_THAT(keychain.calls, IsEmpty());
}

TEST_F(LastFMAuthFeatureTest, AnInvalidStoredSessionIsClearedAndReportedExpired) {
    keychain.sessionKey = sessionKey;
    keychain.username = "rj";
    validateAnswer = [] { return false; };
    platform::TestStore<Feature> store(State{.status = Feature::Authorized{"rj"}});

    // The click itself changes nothing; the status moves once the result is received.
    store.send(Feature::TestConnectionClicked{});
    store.receive(Feature::TestConnectionResult{false},
                  [](State& state) { state.status = Feature::Failed{"Session expired"}; });
    store.finish();

    EXPECT_THAT(keychain.calls, ElementsAre("clear"));
    EXPECT_EQ(keychain.sessionKey, std::nullopt);
    EXPECT_EQ(announcements(), 1);
}

TEST_F(LastFMAuthFeatureTest, AValidStoredSessionChangesNothingEvenAfterAFailure) {
    keychain.sessionKey = sessionKey;
    keychain.username = "rj";
    // Starts from a failure to show that a valid result does not turn it into Authorized.
    platform::TestStore<Feature> store(State{.status = Feature::Failed{"Session expired"}});

    store.send(Feature::TestConnectionClicked{});
    store.receive(Feature::TestConnectionResult{true});
    store.finish();

    EXPECT_THAT(keychain.calls, IsEmpty());
    EXPECT_EQ(announcements(), 0);
}

// A check that cannot reach Last.fm says nothing about the session.
TEST_F(LastFMAuthFeatureTest, ACheckThatFailsLeavesEverythingAsItWas) {
    keychain.sessionKey = sessionKey;
    keychain.username = "rj";
    validateAnswer = []() -> bool { throw networkDown(); };
    platform::TestStore<Feature> store(State{.status = Feature::Authorized{"rj"}});

    store.send(Feature::TestConnectionClicked{});
    // No result is received before this, because a check that throws sends none.
    store.finish();

    EXPECT_EQ(keychain.sessionKey, sessionKey);
    EXPECT_EQ(announcements(), 0);
}

TEST_F(LastFMAuthFeatureTest, CheckingWithoutAStoredSessionGoesIdle) {
    // The fake keychain starts empty, so the click finds no key in either round and sends no
    // request.
    for (const Feature::AuthStatus& before : {Feature::AuthStatus{Feature::Authorized{"rj"}},
                                              Feature::AuthStatus{Feature::Failed{"Session expired"}}}) {
        platform::TestStore<Feature> store(State{.status = before});
        store.send(Feature::TestConnectionClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    }
    EXPECT_EQ(announcements(), 0);
}

// As the configuration view of one instance hosts it: the credentials are that instance's items.
TEST_F(LastFMAuthFeatureTest, AHostBoundToAnInstanceKeepsTheCredentialsWithThatInstance) {
    const ChannelKeychain instance(ChannelInstanceID{"lastfm:0A7F"});
    // The two IDs share the prefix "lastfm", so the check on the second shows that credentials are
    // kept by the whole ID.
    const ChannelKeychain otherInstance(ChannelInstanceID{"lastfm"});
    {
        platform::TestStore<Feature> store(State{.status = Feature::ExchangingToken{}},
                                           Feature{.keychain = LastFMKeychainClient::boundTo(instance)});
        store.send(Feature::SessionReceived{sessionKey, "rj"},
                   [](State& state) { state.status = Feature::Authorized{"rj"}; });
    }
    EXPECT_EQ(instance.string("sessionKey"), sessionKey);
    EXPECT_EQ(instance.string("username"), "rj");
    EXPECT_EQ(otherInstance.string("sessionKey"), std::nullopt);

    // A new store with a fresh state, so what it reports on appearing can come only from the
    // instance's keychain.
    platform::TestStore<Feature> store(State{}, Feature{.keychain = LastFMKeychainClient::boundTo(instance)});
    store.send(Feature::OnAppear{}, [](State& state) { state.status = Feature::Authorized{"rj"}; });
    store.send(Feature::DisconnectClicked{}, [](State& state) { state.status = Feature::Idle{}; });
    store.finish();
    EXPECT_EQ(instance.string("sessionKey"), std::nullopt);
    EXPECT_EQ(instance.string("username"), std::nullopt);
    // One announcement for storing the session and one for disconnecting; appearing adds none.
    EXPECT_EQ(announcements(), 2);
}

TEST_F(LastFMAuthFeatureTest, ALockedInstanceKeychainFailsTheLogin) {
    ChannelKeychain instance(ChannelInstanceID{"lastfm:0A7F"});
    // Makes the instance's own keychain refuse writes, which takes the failure through the bound
    // client instead of the fake.
    instance.setForceSetFailure(true);
    platform::TestStore<Feature> store(State{.status = Feature::ExchangingToken{}},
                                       Feature{.keychain = LastFMKeychainClient::boundTo(instance)});

    store.send(Feature::SessionReceived{sessionKey, "rj"},
               [](State& state) { state.status = Feature::Failed{"Failed to save credentials"}; });
    store.finish();
    EXPECT_EQ(instance.string("sessionKey"), std::nullopt);
    // As with the fake keychain, the failed write is still announced.
    EXPECT_EQ(announcements(), 1);
}

} // namespace
} // namespace orvell
