/*
 * Drives the Bluesky login reducer through a test store and checks each state change, the calls to
 * the client and keychain, the log and the number of configuration announcements. The fixture
 * replaces the network with a recorded login that can be held and answered on demand, and the
 * keychain with fields in memory. These fakes are registered as dependencies before a test creates
 * its store, because the feature looks its dependencies up when it is constructed. A separate
 * table test checks the text for each kind of failure without any store.
 */
#include "core/features/blueskylogin/BlueskyAuthFeature.h"

#include "core/channels/bluesky/BlueskyError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/http/HttpError.h"
#include "platform/keychain/KeychainError.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = BlueskyAuthFeature;
using State = Feature::State;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The cast is to a reference, so it throws std::bad_cast if the shared queue is not the manual
// one.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// The handle has no "@", so the tests can tell the service's handle from the typed one and see
// where the reducer adds the sign.
BlueskySession serviceSession() {
    return {.accessToken = "access-1",
            .refreshToken = "refresh-1",
            .handle = "alice.bsky.social",
            .did = "did:plc:alice",
            .serviceURL = "https://pds.example"};
}

// The instance's keychain items in memory; writes can be made to fail.
struct FakeKeychain {
    std::mutex mutex;
    // The values of the last successful write, in the order access token, refresh token, handle,
    // DID, service URL, password; nothing before a write or after a clear.
    std::optional<std::vector<std::string>> stored{};
    // Kept apart from the stored list so that a test can set up a token without a handle, or
    // remove one of the two later.
    std::optional<std::string> accessToken{};
    std::optional<std::string> handle{};
    bool failStore = false;
    int clears = 0;

    // Starts from the test value and replaces the four calls that the reducer makes. The closures
    // hold a pointer to this object, so it must outlive every copy of the client.
    BlueskyKeychainClient client() {
        auto client = BlueskyKeychainClientKey::testValue();
        client.accessToken = [this] { return accessToken; };
        client.handle = [this] { return handle; };
        client.store = [this](const std::string& access, const std::string& refresh,
                              const std::string& storedHandle, const std::string& did,
                              const std::string& serviceURL, const std::string& password) {
            // Thrown before anything is assigned, so a failed write leaves the earlier items as
            // they were.
            if (failStore) throw platform::KeychainError(platform::KeychainErrorCode::unavailable);
            stored = std::vector<std::string>{access, refresh, storedHandle, did, serviceURL, password};
            accessToken = access;
            handle = storedHandle;
        };
        client.clear = [this] {
            ++clears;
            stored.reset();
            accessToken.reset();
            handle.reset();
        };
        return client;
    }
};

class BlueskyAuthFeatureTest : public ::testing::Test {
protected:
    // Starts the log before the test body runs, so that loggedLines() sees the failures the
    // reducer and its effects report.
    BlueskyAuthFeatureTest() { diagnostics.start(); }

    // Runs the work waiting on the main queue before reading the version, so that an announcement
    // still queued there is counted. The tests expect 0 without an announcement and 1 after a
    // single one.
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

    // Holds the next sign-in until release() is called.
    void holdSignIn() {
        // Must be called before the connect tap; a login that finds the gate open answers at once.
        const std::lock_guard lock(gate);
        held = true;
    }
    void release() {
        {
            // The lock ends with this block, so a woken login does not have to wait for it again.
            const std::lock_guard lock(gate);
            held = false;
        }
        released.notify_all();
    }

    BlueskyClient client() {
        auto client = BlueskyClientKey::testValue();
        // Stands in for the service: it records the credentials, waits while the gate is held,
        // then gives the prepared answer or throws.
        client.login = [this](const std::string& handle, const std::string& password, std::stop_token stop) {
            {
                std::unique_lock lock(gate);
                logins.push_back({handle, password});
                // The wait ends on release or on a stop request, and its result is ignored. A
                // cancelled login therefore still returns a session, which lets the sign-out test
                // show that a late result is dropped.
                released.wait(lock, stop, [this] { return !held; });
            }
            return loginAnswer();
        };
        return client;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    // Guards held and logins, which the login closure may touch while the test is running.
    std::mutex gate;
    std::condition_variable_any released;
    bool held = false;
    std::vector<std::pair<std::string, std::string>> logins;
    // Called anew for each login; a test replaces it to make the login throw.
    std::function<BlueskySession()> loginAnswer = serviceSession;
    FakeKeychain keychain;
    std::shared_ptr<ChannelConfigurationState> configurationState =
        std::make_shared<ChannelConfigurationState>(ChannelRegistryKey::testValue());
    // Declared last because its initializer uses the client, the keychain and the configuration
    // state above. It is also destroyed first, while the objects its closures point to still
    // exist.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<BlueskyClientKey>(client());
        values.set<BlueskyKeychainClientKey>(keychain.client());
        values.set<ChannelConfigurationStateKey>(configurationState);
    }};
};

// Covers the whole successful path, with white space around the handle and after the password to
// show that only the handle is trimmed.
TEST_F(BlueskyAuthFeatureTest, signsInWithTheTrimmedHandleAndStoresTheSession) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::HandleInputChanged{" \n@alice.bsky.social\t "},
               [](State& state) { state.handleInput = " \n@alice.bsky.social\t "; });
    store.send(Feature::AppPasswordInputChanged{"abcd-efgh "},
               [](State& state) { state.appPasswordInput = "abcd-efgh "; });
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    // The action carries the password as typed, trailing space included, and both fields are
    // emptied once the session is stored.
    store.receive(Feature::LoginSucceeded{serviceSession(), "abcd-efgh "}, [](State& state) {
        state.status = Feature::Connected{"@alice.bsky.social"};
        state.handleInput.clear();
        state.appPasswordInput.clear();
    });
    store.finish();

    // Trimming takes off white space but not the typed "@", which reaches the client.
    EXPECT_THAT(logins, ElementsAre(std::pair<std::string, std::string>{"@alice.bsky.social", "abcd-efgh "}));
    // The stored handle comes from the session and so lacks the "@" that was typed.
    EXPECT_EQ(keychain.stored,
              (std::vector<std::string>{"access-1", "refresh-1", "alice.bsky.social", "did:plc:alice",
                                        "https://pds.example", "abcd-efgh "}));
    EXPECT_EQ(announcements(), 1);
}

TEST_F(BlueskyAuthFeatureTest, blankInputsStartNoSignIn) {
    platform::TestStore<Feature> store(State{.handleInput = " \n ", .appPasswordInput = "secret"});
    // The handle is empty after trimming, so the tap fails although a password is present.
    store.send(Feature::ConnectButtonTapped{},
               [](State& state) { state.status = Feature::Failed{"Handle and app password are required."}; });
    store.send(Feature::HandleInputChanged{"alice.bsky.social"},
               [](State& state) { state.handleInput = "alice.bsky.social"; });
    store.send(Feature::AppPasswordInputChanged{""}, [](State& state) { state.appPasswordInput = ""; });
    // Now the password is the missing part. No change is expected because the status already holds
    // the same failure text.
    store.send(Feature::ConnectButtonTapped{});
    EXPECT_THAT(logins, IsEmpty());
}

// The client throws here, so the failure comes from the login effect and the keychain is never
// asked to store anything.
TEST_F(BlueskyAuthFeatureTest, aFailedSignInShowsItsTextAndStoresNothing) {
    loginAnswer = []() -> BlueskySession {
        throw BlueskyError::loginFailed("Invalid identifier or password");
    };
    platform::TestStore<Feature> store(
        State{.handleInput = "alice.bsky.social", .appPasswordInput = "wrong"});
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    const std::string text =
        "Invalid handle or app password. Make sure you're using an App Password, not your account password.";
    store.receive(Feature::LoginFailed{text}, [&](State& state) { state.status = Feature::Failed{text}; });
    EXPECT_EQ(keychain.stored, std::nullopt);
    // The words "Login failed:" appear twice because the effect writes its own prefix before the
    // error's description, which begins with the same words. The matcher also requires this to be
    // the one line logged.
    EXPECT_THAT(loggedLines(),
                ElementsAre(HasSubstr("[Auth] Login failed: Login failed: Invalid identifier")));
    EXPECT_EQ(announcements(), 0);
}

// The login itself succeeds and the keychain write throws, so the failure arises while the success
// action is being reduced.
TEST_F(BlueskyAuthFeatureTest, aSessionThatCannotBeStoredShowsTheKeychainText) {
    keychain.failStore = true;
    platform::TestStore<Feature> store(State{.handleInput = "alice.bsky.social", .appPasswordInput = "pw"});
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    // The closure changes nothing but the status, which shows that the handle and password stay in
    // their fields.
    store.receive<Feature::LoginSucceeded>([](State& state) {
        state.status =
            Feature::Failed{"Could not save credentials. Please check Keychain access and try again."};
    });
    // The cause is logged first, then the general keychain error that the user's text is made
    // from.
    EXPECT_THAT(loggedLines(), ElementsAre(HasSubstr("[Auth] Failed to store credentials: "),
                                           HasSubstr("[Auth] Login failed: Could not save credentials.")));
    EXPECT_EQ(announcements(), 0);
}

TEST_F(BlueskyAuthFeatureTest, signingOutDuringASignInCancelsItSoNothingIsStored) {
    // Without the hold the login could answer before the disconnect, and there would be nothing
    // left to cancel.
    holdSignIn();
    platform::TestStore<Feature> store(State{.handleInput = "alice.bsky.social", .appPasswordInput = "pw"});
    store.send(Feature::ConnectButtonTapped{}, [](State& state) { state.status = Feature::Connecting{}; });
    store.send(Feature::DisconnectTapped{}, [](State& state) { state.status = Feature::Idle{}; });
    release();
    store.finish();

    EXPECT_EQ(keychain.stored, std::nullopt);
    // The items are cleared once, by the disconnect, even though no session had been stored yet.
    EXPECT_EQ(keychain.clears, 1);
    // The single announcement belongs to the sign-out; a login that had gone through would have
    // added a second.
    EXPECT_EQ(announcements(), 1);
}

TEST_F(BlueskyAuthFeatureTest, appearingRestoresTheStoredAccountOrDropsAStaleConnectedState) {
    // Starting from a failure shows both rules: an incomplete account leaves the text alone, a
    // complete one replaces it.
    platform::TestStore<Feature> store(State{.status = Feature::Failed{"earlier"}});
    keychain.accessToken = "token";
    store.send(Feature::OnAppear{}); // a token without a handle changes nothing
    keychain.handle = "alice.bsky.social";
    store.send(Feature::OnAppear{},
               [](State& state) { state.status = Feature::Connected{"@alice.bsky.social"}; });
    // The token is still there, but the status falls back to idle because a connected account
    // needs the handle too.
    keychain.handle.reset();
    store.send(Feature::OnAppear{}, [](State& state) { state.status = Feature::Idle{}; });
}

// The expected change touches the status alone, so the typed handle must survive the sign-out.
TEST_F(BlueskyAuthFeatureTest, disconnectClearsTheItemsButKeepsTheTypedHandle) {
    keychain.accessToken = "token";
    keychain.handle = "alice.bsky.social";
    platform::TestStore<Feature> store(
        State{.handleInput = "alice.bsky.social", .status = Feature::Connected{"@alice.bsky.social"}});
    store.send(Feature::DisconnectTapped{}, [](State& state) { state.status = Feature::Idle{}; });
    store.finish();
    EXPECT_EQ(keychain.clears, 1);
    EXPECT_EQ(keychain.accessToken, std::nullopt);
    EXPECT_EQ(announcements(), 1);
}

// One row of the table: a label for failure output, a function that must throw, and the exact text
// expected for what it throws.
struct MessageCase {
    const char* name;
    std::function<void()> fail;
    std::string message;
};

// Takes results of the factory functions and of the constructor alike and throws them as
// BlueskyError, the type that userMessage looks for.
[[noreturn]] void throwBluesky(BlueskyError error) {
    throw error;
}

// A plain test without the fixture is enough, since userMessage is static and needs no store or
// dependencies.
TEST(BlueskyAuthFeatureMessages, everyFailureHasItsText) {
    using Case = BlueskyError::Case;
    // At 120 characters it is past the limit of 100, so alone it gives the general text. With a
    // host lookup phrase appended it still gives the server text, which proves that phrases are
    // tried before length.
    const std::string longText(120, 'x');
    const std::vector<MessageCase> cases{
        {"invalid", [] { throwBluesky(BlueskyError::loginFailed("Error: AuthenticationRequired")); },
         "Invalid handle or app password. Make sure you're using an App Password, not your account "
         "password."},
        {"suspended", [] { throwBluesky(BlueskyError::loginFailed("Account has been suspended")); },
         "This account has been suspended or taken down."},
        {"otherLogin", [] { throwBluesky(BlueskyError::loginFailed("Odd")); }, "Login failed: Odd"},
        {"post", [] { throwBluesky(BlueskyError::postFailed("Nope")); }, "Post failed: Nope"},
        {"network", [] { throwBluesky(BlueskyError::networkError(std::runtime_error("down"))); },
         "Could not connect to Bluesky. Please check your internet connection."},
        {"notAuthenticated", [] { throwBluesky(BlueskyError(Case::notAuthenticated)); },
         "Not connected to Bluesky."},
        {"invalidHandle", [] { throwBluesky(BlueskyError(Case::invalidHandle)); },
         "Invalid handle format. Use yourname.bsky.social or a custom domain."},
        {"expired", [] { throwBluesky(BlueskyError(Case::tokenExpired)); },
         "Session expired. Please reconnect."},
        {"rateLimited", [] { throwBluesky(BlueskyError(Case::rateLimited)); },
         "Too many attempts. Please try again later."},
        {"keychain", [] { throwBluesky(BlueskyError(Case::keychainWriteFailed)); },
         "Could not save credentials. Please check Keychain access and try again."},
        {"otherShort", [] { throw std::runtime_error("Short failure"); }, "Short failure"},
        {"otherLong", [longText] { throw std::runtime_error(longText); },
         "Could not connect to Bluesky. Please try again."},
        {"hostNotFound",
         [longText] { throw std::runtime_error(longText + " nodename nor servname provided"); },
         "Server not found. Please check the handle and try again."},
        {"connectionLost", [] { throw std::runtime_error("The network connection was lost."); },
         "Could not connect to Bluesky. Please check your internet connection."},
    };
    for (const auto& [name, fail, message] : cases) {
        try {
            fail();
            // Reached only if the function returns without throwing; otherwise such a row would
            // pass without checking anything.
            ADD_FAILURE() << name;
        } catch (const std::exception& error) {
            // Caught as std::exception, as in the login effect, so the Bluesky rows also test that
            // the concrete type is recognised. The label tells which row failed.
            EXPECT_EQ(Feature::userMessage(error), message) << name;
        }
    }
}

} // namespace
} // namespace orvell
