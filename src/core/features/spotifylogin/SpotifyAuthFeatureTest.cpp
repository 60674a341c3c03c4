/*
 * Drives the Spotify login reducer through a TestStore, from the connect tap to stored tokens and
 * profile, and through the ways a login can fail or be ended. The fixture replaces the outside
 * world: an in-memory keychain, a scripted Spotify client, a recorder for opened pages, a fixed
 * clock and numbered verifier and state values. Its dependency scope hands these to each feature
 * built while it lives. Main-queue work runs only when a test drains the queue, while the code
 * exchange can be held back on another thread, so a mutex guards what that thread shares with the
 * test.
 */
#include "core/features/spotifylogin/SpotifyAuthFeature.h"

#include "core/channels/spotify/SpotifyError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/keychain/KeychainError.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using Feature = SpotifyAuthFeature;
using State = Feature::State;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixed clock makes the stored expiry predictable: 1'700'000'000 plus the 3600 seconds in
// `tokens` gives 1'700'003'600.
const platform::Date now{std::chrono::seconds(1'700'000'000)};
// The two verifiers differ in their first character because the scripted exchange records only
// that one: "a" means verifier1, "b" verifier2.
const std::string verifier1 = std::string(43, 'a');
const std::string verifier2 = std::string(43, 'b');
// Needs letters, so that changing the case gives a different string; state2 has digits only and
// would not do for that check.
const std::string state1 = "ABCDEF12-1111-4111-8111-111111111111";
const std::string state2 = "22222222-2222-4222-8222-222222222222";
const SpotifyTokenResponse tokens{
    .accessToken = "new-access", .refreshToken = "new-refresh", .expiresIn = 3600};

// One text covers a missing code, a missing state and a wrong state; the comparison is exact, so
// it has to change together with the reducer's message.
const std::string invalidCallback = "OAuth callback invalid: state mismatch or missing code";

std::string lowercasedState() {
    auto lower = state1;
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string redirect(const std::string& query) {
    return std::string(Feature::redirectURI) + "?" + query;
}

// Throws std::bad_cast when the shared queue is not the manual one, so these tests depend on a
// manual queue being installed.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// The instance's keychain items in memory; token writes can be made to fail.
struct FakeKeychain {
    // Starts with the application's own credentials only, which is the state of a channel that was
    // set up but never connected.
    std::map<std::string, std::string> items{{"clientID", "client-1"}, {"clientSecret", "secret"}};
    bool failTokenWrite = false;
    std::vector<std::string> calls{};

    std::optional<std::string> item(const std::string& key) const {
        const auto found = items.find(key);
        return found == items.end() ? std::nullopt : std::optional(found->second);
    }

    // The returned functions capture this object by pointer, so it must stay in place and outlive
    // each copy of the client. Only storing tokens and clearing credentials are logged in `calls`;
    // writes of the user ID and name show in `items` alone.
    SpotifyKeychainClient client() {
        return {
            .hasCredentials = [this] { return items.contains("accessToken"); },
            .storeTokens =
                [this](const std::string& access, const std::optional<std::string>& refresh,
                       platform::Date expiry) {
                    // Logged before the possible failure, so a refused write still shows up in the
                    // order of calls, and nothing has been written when it throws.
                    calls.push_back("storeTokens");
                    if (failTokenWrite)
                        throw platform::KeychainError(platform::KeychainErrorCode::unavailable);
                    items["accessToken"] = access;
                    // Without a new refresh token the one already stored stays.
                    if (refresh) items["refreshToken"] = *refresh;
                    items["tokenExpiresAt"] = std::to_string(std::chrono::system_clock::to_time_t(expiry));
                },
            .clearCredentials =
                [this] {
                    calls.push_back("clearCredentials");
                    // The client ID and secret are left out of the list, so a cleared account can
                    // be connected again without entering them anew.
                    for (const auto* key :
                         {"accessToken", "refreshToken", "tokenExpiresAt", "userID", "username"})
                        items.erase(key);
                },
            .clientID = [this] { return item("clientID"); },
            .userID = [this] { return item("userID"); },
            .username = [this] { return item("username"); },
            .setUserID = [this](const std::string& id) { items["userID"] = id; },
            .setUsername = [this](const std::string& name) { items["username"] = name; },
        };
    }
};

// Each test gets a new fixture, so the keychain, the recorded calls and the configuration version
// start afresh; loops inside one test share them and must reset what they reuse.
class SpotifyAuthFeatureTest : public ::testing::Test {
protected:
    SpotifyAuthFeatureTest() { diagnostics.start(); }
    ~SpotifyAuthFeatureTest() override {
        // A held exchange has to return before teardown, or its thread would keep waiting on a
        // condition variable that is about to be destroyed. The drain then runs work still posted
        // to the main queue while the members it may refer to exist.
        release();
        mainQueue().drain();
    }

    SpotifyClient client() {
        // Operations not replaced below keep their test value. The replacements read the fixture
        // through `this`, so changing `exchangeFailure` or `profileFails` also affects a store
        // that was already built.
        auto client = SpotifyClientKey::testValue();
        client.exchangeCode = [this](const std::string& code, const std::string& codeVerifier,
                                     const std::string& redirectURI, const std::string& clientID,
                                     std::stop_token) {
            // The entry is added and the wait begun under one lock. A test that sees the entry
            // while `holdExchange` is set therefore knows that the exchange is blocked in the
            // wait, which gives the mutex free.
            std::unique_lock lock(mutex);
            exchanges.push_back(code + " " + codeVerifier.substr(0, 1) + " " + redirectURI + " " + clientID);
            released.wait(lock, [this] { return !holdExchange; });
            // Checked after the wait, so a held exchange can still end in a failure.
            if (exchangeFailure) throw *exchangeFailure;
            return tokens;
        };
        client.getCurrentUser = [this](const std::string& token, std::stop_token) {
            // The profile must be requested with the token just received, not with one from the
            // keychain.
            EXPECT_EQ(token, "new-access");
            if (profileFails) throw SpotifyError(SpotifyError::Case::invalidToken);
            return SpotifyUserProfile{.id = "user-42", .displayName = "Alice"};
        };
        return client;
    }

    Feature feature() {
        // The feature's default member initializers look the dependencies up right here, so the
        // fixture's scope must be active when it is built.
        Feature made;
        made.accountsOrigin = "https://accounts.example";
        // Past the second login `at` throws; a test that logs in again sets `generated` back to 0
        // to get the first pair once more.
        made.generateCodeVerifier = [this] { return verifiers.at(generated++); };
        // Relies on the verifier being generated first: that call raises the counter to 1, which
        // selects state1, and the second login raises it to 2, which selects state2.
        made.generateState = [this] { return generated == 1 ? state1 : state2; };
        return made;
    }

    void release() {
        std::lock_guard lock(mutex);
        holdExchange = false;
        released.notify_all();
    }

    // Connects until the browser shows the authorization page.
    void connect(platform::TestStore<Feature>& store) {
        // Expects `generated` to be 0 beforehand. The pending values are in the state as soon as
        // the action is reduced, so a redirect can be sent without waiting for the page.
        store.send(Feature::ConnectButtonTapped{}, [](State& state) {
            state.status = Feature::AwaitingBrowserAuth{};
            state.codeVerifier = verifier1;
            state.expectedState = state1;
        });
    }

    // Stops before the profile arrives; the caller still has to receive UserProfileFetched.
    void exchangeUntilConnected(platform::TestStore<Feature>& store) {
        store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)},
                   [](State& state) { state.status = Feature::ExchangingToken{}; });
        store.receive(Feature::TokensReceived{tokens}, [](State& state) {
            // The verifier and the expected state go with the successful exchange, so the same
            // redirect cannot be used twice.
            state.status = Feature::Connected{};
            state.codeVerifier.reset();
            state.expectedState.reset();
        });
    }

    // The page opens on the main queue once the effect has posted it.
    void waitForBrowser(std::size_t pages) {
        // The effect posts from elsewhere at an unknown moment, so the queue is drained
        // repeatedly, for at most five seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (opened.size() < pages && std::chrono::steady_clock::now() < deadline) {
            mainQueue().drain();
            std::this_thread::yield();
        }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(opened.size(), pages) << "the authorization page did not open";
    }

    int announcements() {
        // Runs pending main-queue work first, so that a version change posted there is counted.
        mainQueue().drain();
        return configurationState->configurationVersion();
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    FakeKeychain keychain;
    std::vector<std::string> opened;
    std::vector<std::string> verifiers{verifier1, verifier2};
    // Number of verifiers handed out so far; it also selects the state value.
    std::size_t generated = 0;
    // Guards `exchanges` and `holdExchange` while an exchange may be running.
    std::mutex mutex;
    std::condition_variable released;
    bool holdExchange = false;
    std::vector<std::string> exchanges;
    std::optional<SpotifyError> exchangeFailure;
    bool profileFails = false;
    std::shared_ptr<ChannelConfigurationState> configurationState =
        std::make_shared<ChannelConfigurationState>(ChannelRegistryKey::testValue());
    // Declared last on purpose: its initializer uses the keychain and the configuration state,
    // which must be constructed already, and it is destroyed before them.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(platform::DateGenerator::constant(now));
        values.set<SpotifyClientKey>(client());
        values.set<SpotifyKeychainClientKey>(keychain.client());
        values.set<OpenURLClientKey>(OpenURLClient{.open = [this](const std::string& url) {
            // Opening a page is allowed on the main queue only; this also lets `opened` go without
            // a lock, since the queue is drained by the test's thread.
            EXPECT_TRUE(platform::MainQueue::shared().isCurrent());
            opened.push_back(url);
            return true;
        }});
        values.set<ChannelConfigurationStateKey>(configurationState);
    }};
};

TEST(SpotifyPKCE, theChallengeMatchesTheRFCVectorAndFreshValuesHaveTheirForm) {
    EXPECT_EQ(Feature::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto verifier = Feature::randomCodeVerifier();
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, the last one partly
    // filled, with no padding sign.
    EXPECT_THAT(verifier, ::testing::MatchesRegex("[A-Za-z0-9_-]{43}"));
    EXPECT_NE(verifier, Feature::randomCodeVerifier());
    EXPECT_THAT(Feature::randomState(),
                ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
}

TEST(SpotifyPKCE, theAuthorizationURLCarriesItsSevenItemsInOrder) {
    // The client ID holds a space, "&" and "=" to show that it is escaped and cannot add a query
    // item of its own. Spaces become %20 rather than "+", while the colon and slashes of the
    // redirect address stay as they are.
    EXPECT_EQ(
        Feature::authorizationURL("https://accounts.example", "my id&x=1", "CHALLENGE", state1),
        "https://accounts.example/authorize?client_id=my%20id%26x%3D1&response_type=code"
        "&redirect_uri=orvell://oauth/spotify"
        "&scope=user-library-read%20user-library-modify%20playlist-read-private%20playlist-modify-public"
        "%20playlist-modify-private&code_challenge_method=S256&code_challenge=CHALLENGE&state=" +
            state1);
}

TEST_F(SpotifyAuthFeatureTest, aLoginOpensTheBrowserExchangesTheCodeAndStoresTheAccount) {
    platform::TestStore<Feature> store(State{}, feature());
    connect(store);
    waitForBrowser(1);
    EXPECT_THAT(opened, ElementsAre(Feature::authorizationURL("https://accounts.example", "client-1",
                                                              Feature::codeChallenge(verifier1), state1)));
    // Tokens are stored and the status is connected before the profile is known, so the two
    // actions must arrive in this order.
    exchangeUntilConnected(store);
    store.receive(Feature::UserProfileFetched{"user-42", "Alice"}, [](State& state) {
        state.userID = "user-42";
        state.username = "Alice";
    });
    store.finish();

    EXPECT_THAT(exchanges, ElementsAre("code-1 a orvell://oauth/spotify client-1"));
    EXPECT_EQ(keychain.item("accessToken"), "new-access");
    EXPECT_EQ(keychain.item("refreshToken"), "new-refresh");
    EXPECT_EQ(keychain.item("tokenExpiresAt"), std::to_string(1'700'003'600));
    EXPECT_EQ(keychain.item("userID"), "user-42");
    EXPECT_EQ(keychain.item("username"), "Alice");
    EXPECT_EQ(announcements(), 1);
    // Neither the access token nor the verifier may reach a log entry.
    for (const auto& entry : diagnostics.entries()) {
        EXPECT_THAT(entry.text, ::testing::Not(::testing::HasSubstr("new-access")));
        EXPECT_THAT(entry.text, ::testing::Not(::testing::HasSubstr(verifier1)));
    }
}

TEST_F(SpotifyAuthFeatureTest, theRedirectIsCheckedInOrder) {
    struct Check {
        std::string query;
        Feature::AuthStatus status;
    };
    // A refusal by the user comes first and returns to idle, even beside a valid code and state.
    // Another error has no case of its own and fails for want of a code, as does "code" without a
    // value. The lower-case row shows that the state is compared exactly.
    const std::vector<Check> cases{
        {"error=access_denied&code=code-1&state=" + state1, Feature::Idle{}},
        {"error=server_error&state=" + state1, Feature::Failed{invalidCallback}},
        {"state=" + state1, Feature::Failed{invalidCallback}},
        {"code&state=" + state1, Feature::Failed{invalidCallback}},
        {"code=code-1", Feature::Failed{invalidCallback}},
        {"code=code-1&state=" + lowercasedState(), Feature::Failed{invalidCallback}},
    };
    for (const auto& check : cases) {
        platform::TestStore<Feature> store(State{}, feature());
        // Each round needs the first verifier and state again, because `connect` and the queries
        // expect state1.
        generated = 0;
        connect(store);
        store.send(Feature::OAuthCallbackReceived{redirect(check.query)}, [&](State& state) {
            state.status = check.status;
            state.codeVerifier.reset();
            state.expectedState.reset();
        });
    }
    EXPECT_THAT(exchanges, IsEmpty());
}

TEST_F(SpotifyAuthFeatureTest, theFirstOfTwoCodesIsExchanged) {
    platform::TestStore<Feature> store(State{}, feature());
    connect(store);
    // The first value also counts for the state: were the trailing "state=x" used, the redirect
    // would be rejected.
    store.send(
        Feature::OAuthCallbackReceived{redirect("code=first&code=second&state=" + state1 + "&state=x")},
        [](State& state) { state.status = Feature::ExchangingToken{}; });
    store.receive<Feature::TokensReceived>([](State& state) {
        state.status = Feature::Connected{};
        state.codeVerifier.reset();
        state.expectedState.reset();
    });
    store.receive<Feature::UserProfileFetched>([](State& state) {
        state.userID = "user-42";
        state.username = "Alice";
    });
    EXPECT_THAT(exchanges, ElementsAre("first a orvell://oauth/spotify client-1"));
}

TEST_F(SpotifyAuthFeatureTest, aRedirectOutsideAWaitingLoginChangesNothing) {
    for (const auto& status : std::vector<Feature::AuthStatus>{Feature::Idle{}, Feature::ExchangingToken{},
                                                               Feature::Connected{}, Feature::Failed{"x"}}) {
        // Verifier, state and redirect all match, so the status alone is what makes the reducer
        // ignore it.
        platform::TestStore<Feature> store(
            State{.status = status, .codeVerifier = verifier1, .expectedState = state1}, feature());
        store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)});
    }
    EXPECT_THAT(exchanges, IsEmpty());
}

TEST_F(SpotifyAuthFeatureTest, aRedirectWithoutVerifierOrClientIDFailsWithItsText) {
    // The client ID is present here, so only the absent verifier can cause the failure.
    platform::TestStore<Feature> store(
        State{.status = Feature::AwaitingBrowserAuth{}, .expectedState = state1}, feature());
    store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)}, [](State& state) {
        state.status = Feature::Failed{"Missing PKCE code verifier"};
        state.expectedState.reset();
    });

    connect(store);
    // Removed after the page was requested: the client ID is looked up again when the redirect
    // arrives, not remembered from the start of the login.
    keychain.items.erase("clientID");
    store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)}, [](State& state) {
        state.status = Feature::Failed{"Missing Spotify client ID"};
        state.codeVerifier.reset();
        state.expectedState.reset();
    });
    // Without a client ID the login stops before a verifier or state is generated, and with a text
    // different from the one for a redirect.
    store.send(Feature::ConnectButtonTapped{}, [](State& state) {
        state.status = Feature::Failed{"Missing Spotify client ID — verify your API credentials first"};
    });
    // Only the login begun by `connect` had a client ID at its start, so one page is expected.
    waitForBrowser(1);
}

TEST_F(SpotifyAuthFeatureTest, connectingAgainReplacesTheVerifierAndTheState) {
    platform::TestStore<Feature> store(State{}, feature());
    connect(store);
    // The status is awaiting already, so only the pending pair changes; a redirect from the first
    // page then no longer matches.
    store.send(Feature::ConnectButtonTapped{}, [](State& state) {
        state.codeVerifier = verifier2;
        state.expectedState = state2;
    });
    store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)}, [](State& state) {
        state.status = Feature::Failed{invalidCallback};
        state.codeVerifier.reset();
        state.expectedState.reset();
    });
}

TEST_F(SpotifyAuthFeatureTest, aFailedExchangeOrStorageShowsItsTextAndClearsTheTokens) {
    exchangeFailure = SpotifyError::apiError(400, "Response status code was unacceptable: 400.");
    // An older token shows that a failed exchange also removes what an earlier login had stored,
    // though not the client ID.
    keychain.items["accessToken"] = "old";
    platform::TestStore<Feature> store(State{}, feature());
    connect(store);
    store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)},
               [](State& state) { state.status = Feature::ExchangingToken{}; });
    store.receive(Feature::TokenExchangeFailed{exchangeFailure->what()}, [&](State& state) {
        state.status = Feature::Failed{"Spotify API error 400: Response status code was unacceptable: 400."};
        state.codeVerifier.reset();
        state.expectedState.reset();
    });
    EXPECT_EQ(keychain.item("accessToken"), std::nullopt);
    EXPECT_EQ(keychain.item("clientID"), "client-1");

    // Second round, on the same store: the exchange succeeds, but the keychain refuses the tokens.
    exchangeFailure.reset();
    keychain.failTokenWrite = true;
    generated = 0;
    connect(store);
    store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)},
               [](State& state) { state.status = Feature::ExchangingToken{}; });
    store.receive(Feature::TokensReceived{tokens}, [](State& state) {
        state.status =
            Feature::Failed{platform::KeychainError(platform::KeychainErrorCode::unavailable).what()};
        state.codeVerifier.reset();
        state.expectedState.reset();
    });
    store.finish();
    // The first call belongs to the failed exchange, which never tried to store; the other two are
    // the refused write and the cleanup after it.
    EXPECT_THAT(keychain.calls, ElementsAre("clearCredentials", "storeTokens", "clearCredentials"));
    EXPECT_EQ(announcements(), 0);
}

TEST_F(SpotifyAuthFeatureTest, aFailedProfileFetchLeavesTheAccountConnectedWithAWarning) {
    profileFails = true;
    platform::TestStore<Feature> store(State{}, feature());
    connect(store);
    exchangeUntilConnected(store);
    // Both fields are absent and no state change is expected: the account stays connected without
    // a name, and the cause appears only as a warning.
    store.receive(Feature::UserProfileFetched{});
    EXPECT_EQ(keychain.item("accessToken"), "new-access");
    EXPECT_EQ(keychain.item("userID"), std::nullopt);
    std::vector<std::string> warnings;
    for (const auto& entry : diagnostics.systemLogEntries()) {
        if (entry.category == "SpotifyAuthFeature") warnings.push_back(entry.message);
    }
    EXPECT_THAT(warnings,
                ElementsAre("Failed to fetch user profile: Spotify access token is invalid or expired"));
}

TEST_F(SpotifyAuthFeatureTest, aLoginEndedByCancelOrDisconnectStoresNothingWhenItsExchangeFinishes) {
    for (const bool disconnect : {false, true}) {
        holdExchange = true;
        generated = 0;
        // Otherwise the wait below would find the first round's entry and go on before the second
        // exchange had started.
        exchanges.clear();
        platform::TestStore<Feature> store(State{}, feature());
        connect(store);
        store.send(Feature::OAuthCallbackReceived{redirect("code=code-1&state=" + state1)},
                   [](State& state) { state.status = Feature::ExchangingToken{}; });
        // Ends the login only once the exchange is really under way. The lock is released on each
        // pass, so the exchange can take it to add its entry.
        while (true) {
            mainQueue().drain();
            std::lock_guard lock(mutex);
            if (!exchanges.empty()) break;
        }
        const auto stopLogin = [](State& state) {
            state.status = Feature::Idle{};
            state.codeVerifier.reset();
            state.expectedState.reset();
        };
        // Cancelling waits for the exchange to return, so it is released from another thread.
        std::thread releaser([this] { release(); });
        if (disconnect) {
            store.send(Feature::DisconnectTapped{}, stopLogin);
        } else {
            store.send(Feature::CancelAuthTapped{}, stopLogin);
        }
        // Joined before the next round, since a late release would undo the `holdExchange` set
        // there.
        releaser.join();
        store.finish();
        EXPECT_EQ(keychain.item("accessToken"), std::nullopt) << disconnect;
    }
    // Covers both rounds: cancelling leaves the keychain alone and announces nothing, while
    // disconnecting clears it and accounts for the single announcement. No round stored tokens.
    EXPECT_THAT(keychain.calls, ElementsAre("clearCredentials"));
    EXPECT_EQ(announcements(), 1);
}

TEST_F(SpotifyAuthFeatureTest, appearingShowsAStoredAccountAndDisconnectingForgetsIt) {
    platform::TestStore<Feature> store(State{}, feature());
    // With no stored access token, appearing leaves the state idle.
    store.send(Feature::OnAppear{});
    keychain.items.insert({{"accessToken", ""}, {"userID", "user-42"}, {"username", "Alice"}});
    store.send(Feature::OnAppear{}, [](State& state) {
        state.status = Feature::Connected{};
        state.userID = "user-42";
        state.username = "Alice";
    });
    store.send(Feature::DisconnectTapped{}, [](State& state) {
        state.status = Feature::Idle{};
        state.userID.reset();
        state.username.reset();
    });
    store.finish();
    // Compares the whole map, so a leftover account item would show, as would a lost client ID or
    // secret.
    EXPECT_EQ(keychain.items,
              (std::map<std::string, std::string>{{"clientID", "client-1"}, {"clientSecret", "secret"}}));
    EXPECT_EQ(announcements(), 1);
}

} // namespace
} // namespace orvell
