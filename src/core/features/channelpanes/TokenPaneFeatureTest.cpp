/*
 * Drives the token pane's reducer through a TestStore, with an in-memory keychain, a hand-advanced
 * clock and a scripted service check. A test seeds keychain items and a State, sends the actions
 * the pane would send, and spells out the state change and follow-up action it expects. A send or
 * receive without a closure therefore asserts that the state stays as it was. What the effects did
 * outside the state is read back from the keychain, the recorded tokens and the count of
 * authCompleted calls. The static verify is called directly, without a store.
 */
#include "core/features/channelpanes/TokenPaneFeature.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "platform/concurrency/TestClock.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainKey.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using Feature = TokenPaneFeature;
using State = Feature::State;
using namespace std::chrono_literals;

// The id doubles as the display name, so two calls with the same id give equal instances and
// expected states can be built by calling it again.
ChannelInstance instance(const std::string& id) {
    return {.instanceID = {id}, .channelType = ChannelType::lbCompatible, .displayName = id};
}

class TokenPaneFeatureTest : public ::testing::Test {
protected:
    TokenPaneFeatureTest() { diagnostics.start(); }

    // The callbacks capture the fixture and look up `answer` when they run, so a test can change
    // the answer after building the feature, or after copying its service.
    Feature feature(bool keepsDID = false) {
        Feature feature;
        feature.service = {
            .check =
                [this](const std::string& token, const ChannelInstance&, std::stop_token stop) {
                    {
                        // Records the token before answering, so a check that throws still counts
                        // as asked. The lock ends before `answer` runs, because an answer may
                        // block for a while and checked() must stay usable meanwhile.
                        const std::lock_guard lock(mutex);
                        checkedTokens.push_back(token);
                    }
                    return answer(token, stop);
                },
            .keepsDID = keepsDID,
            .notAuthenticated =
                [] { return std::make_exception_ptr(std::runtime_error("not authenticated")); }};
        feature.clock = clock;
        feature.authCompleted = [this] { ++authCompletions; };
        return feature;
    }

    // Seeds and reads the same per-instance items the feature works on, since both go through the
    // keychain that `dependencies` installs.
    ChannelKeychain keychain(const std::string& id) const { return ChannelKeychain(ChannelInstanceID{id}); }

    // Copies under the lock, as a check may be appending from an effect's thread while the test
    // looks.
    std::vector<std::string> checked() {
        const std::lock_guard lock(mutex);
        return checkedTokens;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    std::shared_ptr<platform::InMemoryKeychain> items = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::mutex mutex;
    std::vector<std::string> checkedTokens;
    std::function<TokenAccount(const std::string&, std::stop_token)> answer =
        [](const std::string&, std::stop_token) { return TokenAccount{"rj"}; };
    int authCompletions = 0;
    // Declared after `items`, so the keychain exists when the scope is set up, and the scope ends
    // before the keychain member is destroyed.
    platform::DependencyScope dependencies{
        [this](platform::DependencyValues& values) { values.set<platform::KeychainKey>(items); }};
};

TEST_F(TokenPaneFeatureTest, SavingChecksTheTrimmedTokenThenStoresTheAccount) {
    platform::TestStore<Feature> store(State{}, feature());
    store.send(Feature::Show{instance("a")}, [](State& state) { state.instance = instance("a"); });
    // Nothing is stored for "a", so the load reports no account and the state stays the same.
    store.receive(Feature::StoredAccountLoaded{{"a"}, std::nullopt});
    // The field keeps exactly what was typed. Trimming applies to what is checked and stored, not
    // to the state.
    store.send(Feature::TokenChanged{" \ttoken-1 "}, [](State& state) { state.tokenInput = " \ttoken-1 "; });
    store.send(Feature::SaveTapped{}, [](State& state) { state.validation = ValidationRunning{}; });
    // The typed token is dropped only here, once the account is stored. Until then a failure can
    // leave it in the field for another try.
    store.receive(Feature::Saved{{"a"}, "rj"}, [](State& state) {
        state.tokenInput.clear();
        state.validation = ValidationIdle{};
        state.storedUsername = "rj";
    });
    // " \ttoken-1 " loses its leading blank and tab and its trailing blank; the same trimmed value
    // goes to the service and to the keychain.
    EXPECT_EQ(checked(), std::vector<std::string>{"token-1"});
    EXPECT_EQ(keychain("a").string("userToken"), "token-1");
    EXPECT_EQ(keychain("a").string("username"), "rj");
    EXPECT_EQ(authCompletions, 1);
}

TEST_F(TokenPaneFeatureTest, TokensWithLineBreaksOrControlCharactersAreRefusedBeforeAnyRequest) {
    keychain("a").set("old-token", "userToken");
    // Line breaks at either end are refused rather than trimmed, unlike blanks and tabs. The other
    // two cases are control characters inside and at the end. In "to\x01ken" the escape stops
    // before 'k', which is not a hex digit.
    for (const std::string typed : {"token\n", "to\x01ken", "\r\ntoken", "tok\x7f"}) {
        State state;
        state.instance = instance("a");
        platform::TestStore<Feature> store(state, feature());
        store.send(Feature::TokenChanged{typed}, [&](State& state) { state.tokenInput = typed; });
        // The refusal comes in the same step as the tap: validation goes straight to failed
        // without passing through ValidationRunning.
        store.send(Feature::SaveTapped{}, [](State& state) {
            state.validation = ValidationFailed{
                "The token contains a line break or another control character. Paste it again without them."};
        });
    }
    EXPECT_TRUE(checked().empty());
    EXPECT_EQ(keychain("a").string("userToken"), "old-token");
}

TEST_F(TokenPaneFeatureTest, BlankTokensCannotBeSaved) {
    State state;
    state.instance = instance("a");
    // A line break counts as blank when nothing else is typed, so this input disables saving
    // instead of giving the control character message.
    state.tokenInput = " \n\t ";
    EXPECT_FALSE(state.canSave());
    platform::TestStore<Feature> store(state, feature());
    // Even if the tap gets through, it shows no error and starts no check.
    store.send(Feature::SaveTapped{});
    EXPECT_TRUE(checked().empty());
}

TEST_F(TokenPaneFeatureTest, ARejectedTokenKeepsTheTypedAndTheStoredToken) {
    keychain("a").set("old-token", "userToken");
    // The text of what() travels through Failed into ValidationFailed unchanged.
    answer = [](const std::string&, std::stop_token) -> TokenAccount {
        throw std::runtime_error("Token is invalid");
    };
    State state;
    state.instance = instance("a");
    state.tokenInput = "bad";
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::SaveTapped{}, [](State& state) { state.validation = ValidationRunning{}; });
    // Only the validation changes: "bad" stays in the field so the user can correct it.
    store.receive(Feature::Failed{{"a"}, "Token is invalid"},
                  [](State& state) { state.validation = ValidationFailed{"Token is invalid"}; });
    EXPECT_EQ(keychain("a").string("userToken"), "old-token");
    EXPECT_EQ(authCompletions, 0);
}

// A late answer for the previous instance must not land on the pane of the next one.
TEST_F(TokenPaneFeatureTest, SwitchingInstancesClearsTheTokenAndDropsLateResults) {
    // The _any variant is needed for the wait overload that takes a stop token.
    std::mutex gate;
    std::condition_variable_any released;
    std::atomic<bool> started = false;
    std::atomic<bool> cancelled = false;
    // The check answers only once the pane has moved on, unless it is cancelled first.
    answer = [&](const std::string&, std::stop_token stop) {
        started = true;
        std::unique_lock lock(gate);
        // The predicate stays false and nothing notifies `released`, so only a stop request ends
        // this wait, and it then returns false. If switching instances did not cancel the check,
        // the test would hang here instead of failing an expectation.
        if (!released.wait(lock, stop, [] { return false; })) cancelled = true;
        // Returns an account even after the stop, so the test also covers a check that ignores
        // cancellation: its result must not reach the keychain.
        return TokenAccount{"first-account"};
    };
    State state;
    state.instance = instance("lbCompatible:0001");
    state.tokenInput = "token-for-first";
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::SaveTapped{}, [](State& state) { state.validation = ValidationRunning{}; });
    // The check has to be under way before the switch. Cancelled earlier, it might not run at all,
    // and `cancelled` would stay false.
    while (!started)
        std::this_thread::yield();
    store.send(Feature::Show{instance("lbCompatible:0002")}, [](State& state) {
        state.instance = instance("lbCompatible:0002");
        state.tokenInput.clear();
        state.validation = ValidationIdle{};
    });
    store.receive(Feature::StoredAccountLoaded{{"lbCompatible:0002"}, std::nullopt});
    EXPECT_TRUE(cancelled);
    // The stop came before the token was stored, so the first instance must not end up connected
    // behind the user's back.
    EXPECT_EQ(keychain("lbCompatible:0001").string("userToken"), std::nullopt);
    // Even a result that got through reduces to nothing on the other instance.
    store.send(Feature::Saved{{"lbCompatible:0001"}, "first-account"});
    // A late failure is dropped by its instance ID too, so the second pane stays idle.
    store.send(Feature::Failed{{"lbCompatible:0001"}, "late"});
    store.finish();
    EXPECT_EQ(authCompletions, 0);
}

TEST_F(TokenPaneFeatureTest, ASaveWithoutADIDRemovesThePreviousAccountsDID) {
    // Left over from the account saved before. The new answer carries no DID, so unless the save
    // deletes this item, the new token would sit beside the old account's identifier.
    keychain("rocksky").set("did:plc:previous", "did");
    answer = [](const std::string&, std::stop_token) { return TokenAccount{"new-user"}; };
    State state;
    state.instance = instance("rocksky");
    state.tokenInput = "new-token";
    platform::TestStore<Feature> store(state, feature(true));
    store.send(Feature::SaveTapped{}, [](State& state) { state.validation = ValidationRunning{}; });
    // Matches on the type alone; the closure still pins the user name that arrived.
    store.receive<Feature::Saved>([](State& state) {
        state.tokenInput.clear();
        state.validation = ValidationIdle{};
        state.storedUsername = "new-user";
    });
    EXPECT_EQ(keychain("rocksky").string("did"), std::nullopt);
}

TEST_F(TokenPaneFeatureTest, AFailedKeychainDeletionKeepsTheConnectedState) {
    keychain("a").set("token", "userToken");
    State state;
    state.instance = instance("a");
    state.storedUsername = "rj";
    // Set after the token is seeded, so that the failure hits the deletion and not the
    // preparation.
    items->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::DisconnectTapped{});
    // The message is the keychain's own text, which this test does not pin. With exhaustivity off,
    // the expectations below pick out the parts of the state that matter.
    store.setExhaustivity(platform::Exhaustivity::off);
    store.receive<Feature::Failed>();
    EXPECT_TRUE(std::holds_alternative<ValidationFailed>(store.state().validation));
    // The account name goes away on Disconnected, not on the tap, so a failed deletion leaves the
    // pane connected, in line with the keychain.
    EXPECT_EQ(store.state().storedUsername, "rj");
    EXPECT_EQ(authCompletions, 0);
}

TEST_F(TokenPaneFeatureTest, DisconnectingRemovesTheItemsAndReturnsToTheEntryState) {
    keychain("a").set("token", "userToken");
    keychain("a").set("rj", "username");
    State state;
    state.instance = instance("a");
    state.storedUsername = "rj";
    state.validation = ValidationSucceeded{};
    platform::TestStore<Feature> store(state, feature());
    // The tap itself changes nothing visible; the pane leaves the connected state once the items
    // are gone.
    store.send(Feature::DisconnectTapped{});
    store.receive(Feature::Disconnected{{"a"}}, [](State& state) {
        state.storedUsername.reset();
        state.validation = ValidationIdle{};
    });
    EXPECT_EQ(keychain("a").string("userToken"), std::nullopt);
    // Removing credentials calls authCompleted as well, just as storing them does.
    EXPECT_EQ(authCompletions, 1);
}

TEST_F(TokenPaneFeatureTest, ASuccessfulTestShowsNoSoonerThanTheMinimumDuration) {
    keychain("a").set("stored-token", "userToken");
    State state;
    state.instance = instance("a");
    state.storedUsername = "rj";
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::TestTapped{}, [](State& state) { state.isTesting = true; });
    // The clock may move only once the effect is asleep on it, otherwise the steps below would not
    // measure the full wait.
    clock->waitForSleepers(1);
    // A second tap while isTesting is set does nothing; the single entry in checked() at the end
    // confirms it.
    store.send(Feature::TestTapped{});
    // At 1499 ms of the 1500 the effect is still asleep; the last millisecond below wakes it and
    // lets the result through.
    clock->advance(Feature::minimumTestDuration - 1ms);
    EXPECT_EQ(clock->sleeperCount(), 1u);
    clock->advance(1ms);
    store.receive(Feature::TestSucceeded{{"a"}}, [](State& state) {
        state.validation = ValidationSucceeded{};
        state.isTesting = false;
    });
    // The test uses the token from the keychain, not the input field, which is empty here.
    EXPECT_EQ(checked(), std::vector<std::string>{"stored-token"});
}

// A result of one address says nothing about another: a new address drops the shown result and a
// test still running against the old one, and reads the stored account again.
TEST_F(TokenPaneFeatureTest, ANewServerAddressClearsTheResultOfTheOldOne) {
    keychain("a").set("stored-token", "userToken");
    keychain("a").set("rj", "username");
    // The same instance ID with another "baseURL": the ID alone cannot tell the pane that its
    // shown result is out of date.
    auto moved = instance("a");
    moved.config["baseURL"] = "https://new.example";
    State state;
    state.instance = instance("a");
    state.storedUsername = "rj";
    state.validation = ValidationFailed{"404 Not Found"};
    platform::TestStore<Feature> store(state, feature());
    // The failure is cleared but the account name stays, because the instance is still the same
    // one. A switch to another ID would drop the name at once.
    store.send(Feature::Show{moved}, [&](State& state) {
        state.instance = moved;
        state.validation = ValidationIdle{};
    });
    store.receive(Feature::StoredAccountLoaded{{"a"}, "rj"});

    store.send(Feature::TestTapped{}, [](State& state) { state.isTesting = true; });
    // Makes sure the test is waiting on the clock, and so still running, when the address changes
    // again.
    clock->waitForSleepers(1);
    auto movedAgain = moved;
    movedAgain.config["baseURL"] = "https://third.example";
    store.send(Feature::Show{movedAgain}, [&](State& state) {
        state.instance = movedAgain;
        state.isTesting = false;
    });
    store.receive(Feature::StoredAccountLoaded{{"a"}, "rj"});
    // Passes the moment at which the old test would have reported. Had it survived the change, its
    // TestSucceeded would turn up here as an unexpected action.
    clock->advance(Feature::minimumTestDuration);

    // A rename touches neither the ID nor the address, so the instance is replaced without
    // resetting anything or reading the account again.
    auto renamed = movedAgain;
    renamed.displayName = "Home";
    store.send(Feature::Show{renamed}, [&](State& state) { state.instance = renamed; });
}

TEST_F(TokenPaneFeatureTest, EachShowingReadsTheStoredAccountAgain) {
    State state;
    state.instance = instance("a");
    // The state claims an account that the keychain does not have, so the first Appeared has to
    // correct it.
    state.storedUsername = "rj";
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::Appeared{});
    store.receive(Feature::StoredAccountLoaded{{"a"}, std::nullopt},
                  [](State& state) { state.storedUsername.reset(); });
    keychain("a").set("token", "userToken");
    keychain("a").set("dj", "username");
    store.send(Feature::Appeared{});
    store.receive(Feature::StoredAccountLoaded{{"a"}, "dj"},
                  [](State& state) { state.storedUsername = "dj"; });
}

TEST_F(TokenPaneFeatureTest, EditingTheTokenClearsTheRefusalOfThePreviousOne) {
    State state;
    state.instance = instance("a");
    state.tokenInput = "bad";
    state.validation = ValidationFailed{"Token is invalid"};
    platform::TestStore<Feature> store(state, feature());
    // The old message described "bad", so any edit drops it without waiting for a new check.
    store.send(Feature::TokenChanged{"good"}, [](State& state) {
        state.tokenInput = "good";
        state.validation = ValidationIdle{};
    });
}

TEST_F(TokenPaneFeatureTest, ATestWithoutAStoredTokenReturnsToTheEntryState) {
    State state;
    state.instance = instance("a");
    state.storedUsername = "rj";
    platform::TestStore<Feature> store(state, feature());
    // The tap starts the test before anything is known about the token; its absence is found by
    // the effect.
    store.send(Feature::TestTapped{}, [](State& state) { state.isTesting = true; });
    // Arrives although the clock has not moved: the minimum duration holds back successes only.
    // The pane returns to the entry state without showing an error.
    store.receive(Feature::TokenMissing{{"a"}}, [](State& state) {
        state.storedUsername.reset();
        state.isTesting = false;
    });
    EXPECT_TRUE(checked().empty());
}

TEST_F(TokenPaneFeatureTest, ShownInstancesWithBothItemsAreConnected) {
    keychain("a").set("token", "userToken");
    keychain("a").set("rj", "username");
    // A user name without a token is not a connection, so "b" has to load as having no account.
    keychain("b").set("nameless", "username");
    platform::TestStore<Feature> store(State{}, feature());
    store.send(Feature::Show{instance("a")}, [](State& state) { state.instance = instance("a"); });
    store.receive(Feature::StoredAccountLoaded{{"a"}, "rj"},
                  [](State& state) { state.storedUsername = "rj"; });
    // The name is cleared together with the switch, before the load answers, so the account of "a"
    // is not shown for "b" in between.
    store.send(Feature::Show{instance("b")}, [](State& state) {
        state.instance = instance("b");
        state.storedUsername.reset();
    });
    store.receive(Feature::StoredAccountLoaded{{"b"}, std::nullopt});
}

TEST_F(TokenPaneFeatureTest, VerifyChecksTheStoredTokenThenRunsAPublishingPass) {
    std::vector<std::string> passes;
    // Adds the publishing client on top of the fixture's scope, whose in-memory keychain stays in
    // use.
    platform::DependencyScope publishing([&](platform::DependencyValues& values) {
        values.set<PublishingPassClientKey>(
            {.processInstance = [&](const ChannelInstanceID& id) { passes.push_back(id.rawValue); }});
    });
    // The temporary feature is gone after this line, but the copied check still reads the
    // fixture's `answer`, which the steps below replace.
    const auto service = feature().service;
    // Caught by hand to compare the message: a rejected token throws a runtime_error too, so the
    // type alone would not show that the missing token was the cause.
    try {
        Feature::verify(service, instance("a"), {});
        ADD_FAILURE() << "Verify without a stored token succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "not authenticated");
    }
    EXPECT_TRUE(passes.empty());

    keychain("a").set("stored", "userToken");
    answer = [](const std::string&, std::stop_token) -> TokenAccount { throw std::runtime_error("revoked"); };
    // Now a token is stored but the service refuses it, and the error must come out before the
    // publishing pass.
    EXPECT_THROW(Feature::verify(service, instance("a"), {}), std::runtime_error);
    EXPECT_TRUE(passes.empty());

    answer = [](const std::string&, std::stop_token) { return TokenAccount{"rj"}; };
    Feature::verify(service, instance("a"), {});
    // One entry in total: the two failed calls above added none, and the pass was requested before
    // verify returned.
    EXPECT_EQ(passes, std::vector<std::string>{"a"});
}

// A server whose address the pane asks for: Save, Test and Verify stop before any request while the
// stored address is blank, each with its own message.
TEST_F(TokenPaneFeatureTest, ServersWithoutAStoredAddressAreNeverAsked) {
    auto addressed = feature();
    addressed.service.missingAddress = TokenPaneService::MissingAddress{
        .beforeSave = "Configure the base URL first",
        .beforeTest = "Base URL is not configured",
        .verifyError = [] { return std::make_exception_ptr(std::runtime_error("not configured")); }};
    // Copied before the feature is moved into the store below, as verify needs the service later.
    const auto service = addressed.service;
    auto blank = instance("a");
    // A single blank must count as no address, just like an absent or empty value.
    blank.config["baseURL"] = " ";
    // With a token stored, Test and Verify can stop only because of the address, not because of a
    // missing token.
    keychain("a").set("stored", "userToken");

    State state;
    state.instance = blank;
    state.storedUsername = "rj";
    state.tokenInput = "new";
    platform::TestStore<Feature> store(state, std::move(addressed));
    // Save refuses within the tap, whereas Test below first clears this message, starts running
    // and fails through an action of its own.
    store.send(Feature::SaveTapped{},
               [](State& state) { state.validation = ValidationFailed{"Configure the base URL first"}; });
    store.send(Feature::TestTapped{}, [](State& state) {
        state.validation = ValidationIdle{};
        state.isTesting = true;
    });
    // Comes without advancing the clock, as failures do not wait for the minimum duration.
    store.receive(Feature::Failed{{"a"}, "Base URL is not configured"}, [](State& state) {
        state.validation = ValidationFailed{"Base URL is not configured"};
        state.isTesting = false;
    });
    try {
        Feature::verify(service, blank, {});
        ADD_FAILURE() << "Verify without an address succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "not configured");
    }
    EXPECT_TRUE(checked().empty());
    EXPECT_EQ(keychain("a").string("userToken"), "stored");

    auto addressedInstance = blank;
    addressedInstance.config["baseURL"] = "https://scrobble.example.com";
    // Only the address changed, so the typed "new" survives and can be saved without pasting it
    // again.
    store.send(Feature::Show{addressedInstance}, [&](State& state) {
        state.instance = addressedInstance;
        state.validation = ValidationIdle{};
    });
    // The keychain holds a token for "a" but no user name, so the reread finds no complete account
    // and drops "rj".
    store.receive(Feature::StoredAccountLoaded{{"a"}, std::nullopt},
                  [](State& state) { state.storedUsername.reset(); });
    store.send(Feature::SaveTapped{}, [](State& state) { state.validation = ValidationRunning{}; });
    store.receive(Feature::Saved{{"a"}, "rj"}, [](State& state) {
        state.storedUsername = "rj";
        state.tokenInput.clear();
        state.validation = ValidationIdle{};
    });
    // The one request is the save made after the address was filled in.
    EXPECT_EQ(checked(), std::vector<std::string>{"new"});
}

} // namespace
} // namespace orvell
