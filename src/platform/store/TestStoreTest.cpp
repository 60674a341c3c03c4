/*
 * Checks TestStore by misusing it on purpose and capturing the failure it reports.
 * EXPECT_NONFATAL_FAILURE passes when its block produces exactly one non-fatal failure whose text
 * contains the given string. In the failure tests the store is therefore created inside the block,
 * so that whatever its destructor reports through finish is counted too. The later tests without
 * that macro show accepted uses, where a report from the destructor would fail the test itself.
 */
#include "platform/store/TestStore.h"

#include "platform/concurrency/TestClock.h"
#include "platform/store/CounterFeature.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <variant>

namespace platform {
namespace {

using fixtures::CounterFeature;
using State = CounterFeature::State;
using namespace std::chrono_literals;

// Increment takes count from 0 to 1 while the expected copy is set to 2, so the message has to
// print both states in full.
TEST(TestStoreTest, FailsWhenTheStateDiffersFromTheExpectedChange) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.send(CounterFeature::Increment{}, [](State& s) { s.count = 2; });
        },
        "State after send(platform::fixtures::CounterFeature::Increment) differs from the expected change\n"
        "  expected: count=2 log=[] fact=none\n"
        "    actual: count=1 log=[] fact=none");
}

// Without a change the expected state stays the copy taken before the action, hence count=0
// against an actual count of 1.
TEST(TestStoreTest, FailsForAChangeThatWasNotExpected) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.send(CounterFeature::Increment{});
        },
        "expected: count=0");
}

// The mismatched action has been taken off the list and reduced before the failure is reported, so
// the destructor finds nothing left and adds no second failure.
TEST(TestStoreTest, FailsWhenADifferentActionArrives) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.send(CounterFeature::FactRequested{});
            store.receive(CounterFeature::Record{1});
        },
        "Expected to receive Record(1), but received FactLoaded(\"0 is a good number\")");
}

// The short timeout replaces the default of 5000 ms, because this test has to sit through the
// whole wait.
TEST(TestStoreTest, FailsWhenNoActionArrives) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.setTimeout(50ms);
            store.receive(CounterFeature::Increment{});
        },
        "Expected to receive platform::fixtures::CounterFeature::Increment, but no action arrived within 50 "
        "ms");
}

// The send itself passes; the failure comes from the destructor, which finds the unasserted action
// at the closing brace.
TEST(TestStoreTest, FailsAtTheEndForAReceivedActionThatWasNotAsserted) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.send(CounterFeature::FactRequested{});
        },
        "1 received action(s) not asserted:\n  FactLoaded(\"0 is a good number\")");
}

// The destructor waits the full 50 ms for the effect, reports it, and cancels it afterwards.
TEST(TestStoreTest, FailsAtTheEndForAnEffectStillRunning) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.setTimeout(50ms);
            store.send(CounterFeature::Park{});
        },
        "1 effect(s) still running; cancel them in the feature or receive what they send before the test "
        "ends:\n  run effect started by platform::fixtures::CounterFeature::Park under \"park\"");
}

// Sleeps without looking at its stop token, as an effect must not.
struct StubbornFeature {
    struct State {
        bool operator==(const State&) const = default;
    };
    struct Start {
        bool operator==(const Start&) const = default;
    };
    using Action = std::variant<Start>;

    // Shared between the test, which advances it, and the effect's lambda, which holds its own
    // reference while it sleeps.
    std::shared_ptr<TestClock> clock;

    Effect<Action> reduce(State&, const Action&) {
        // A default-constructed stop token has no stop state, so a cancellation cannot end this
        // sleep; advancing the clock by an hour does.
        return Effect<Action>::run(
                   [clock = clock](Send<Action>, std::stop_token) { clock->sleepFor(1h, std::stop_token()); })
            .cancellable("stubborn", true);
    }
};

TEST(TestStoreTest, FailsWhenACancelledEffectDoesNotEnd) {
    // The second Start cancels the first effect, which goes on sleeping and causes the one
    // expected failure. Waiting for one sleeper first makes sure the effect is already asleep when
    // it is cancelled. Waiting for two before advancing puts both deadlines, one hour away, within
    // the two-hour step. Both effects can then end, so finish has nothing more to report.
    EXPECT_NONFATAL_FAILURE(
        {
            const auto clock = std::make_shared<TestClock>();
            TestStore store(StubbornFeature::State{}, StubbornFeature{clock});
            store.setTimeout(50ms);
            store.send(StubbornFeature::Start{});
            clock->waitForSleepers(1);
            store.send(StubbornFeature::Start{});
            clock->waitForSleepers(2);
            clock->advance(2h);
            store.finish();
        },
        "A cancelled effect did not end within 50 ms; every wait in an effect must honour its stop token");
}

TEST(TestStoreTest, ReceivesACaseWhateverItsPayload) {
    TestStore<CounterFeature> store(State{});
    store.send(CounterFeature::FactRequested{});
    // The type alone selects the action, but the state change is still compared in full.
    store.receive<CounterFeature::FactLoaded>([](State& s) { s.fact = "0 is a good number"; });
}

TEST(TestStoreTest, SkippedActionsAreReducedWithoutAssertions) {
    TestStore<CounterFeature> store(State{});
    store.send(CounterFeature::RecordOneTwoThree{});
    // The queue is drained again after each reduced action, so the loop also takes in what arrives
    // meanwhile.
    store.skipReceivedActions();
    EXPECT_EQ(store.state().log, (std::vector<int>{1, 2, 3}));
}

TEST(TestStoreTest, WithExhaustivityOffOnlyWhatTheTestAssertsMustHold) {
    TestStore<CounterFeature> store(State{});
    store.setExhaustivity(Exhaustivity::off);
    // Passes without a stated change because, with exhaustivity off, the expected state is copied
    // after the reduction.
    store.send(CounterFeature::Increment{});
    store.send(CounterFeature::RecordOneTwoThree{});
    // Records 1 and 2 do not match, so they are reduced and passed over; by the time 3 matches,
    // the log holds all three.
    store.receive(CounterFeature::Record{3}, [](State& s) { s.log = {1, 2, 3}; });
    EXPECT_EQ(store.state().count, 1);
    // Left over on purpose: an unreceived action and a running effect.
    store.send(CounterFeature::FactRequested{});
    // The destructor still cancels this effect and waits for it, but reports nothing.
    store.send(CounterFeature::Park{});
}

// The change is applied to a copy of the already reduced state, so count becomes 5 there against
// the actual 1.
TEST(TestStoreTest, WithExhaustivityOffAWrongAssertionStillFails) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestStore<CounterFeature> store(State{});
            store.setExhaustivity(Exhaustivity::off);
            store.send(CounterFeature::Increment{}, [](State& s) { s.count = 5; });
        },
        "actual: count=1");
}

} // namespace
} // namespace platform
