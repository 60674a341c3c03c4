/*
 * Checks effects from the outside, by sending actions to a TestStore and stating which actions
 * come back and how each changes the state. Time comes from a TestClock that moves only when a
 * test advances it. Effects sleep on threads of their own, so a test first waits until the
 * expected number are asleep and then advances or cancels. Small timer, child and parent features
 * cover repetition and mapping. The last tests take effects and identifiers apart directly,
 * without a store.
 */
#include "platform/store/Effect.h"

#include "platform/concurrency/TestClock.h"
#include "platform/store/CounterFeature.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace platform {
namespace {

using fixtures::CounterFeature;
using namespace std::chrono_literals;
using State = CounterFeature::State;

struct CounterTest : testing::Test {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
};

// The count starts at 4 so that the fact text proves the effect worked from the state at the time
// of the request.
TEST_F(CounterTest, RunEffectSendsItsResultBackThroughTheMainQueue) {
    State initial;
    initial.count = 4;
    TestStore store(initial, CounterFeature{clock});
    store.send(CounterFeature::FactRequested{});
    store.receive(CounterFeature::FactLoaded{"4 is a good number"},
                  [](State& s) { s.fact = "4 is a good number"; });
}

// Each send is posted to the main queue as its item is started, so the log has to grow as 1, then
// 1 2, then 1 2 3.
TEST_F(CounterTest, MergedSendsArriveInTheOrderGiven) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::RecordOneTwoThree{});
    store.receive(CounterFeature::Record{1}, [](State& s) { s.log = {1}; });
    store.receive(CounterFeature::Record{2}, [](State& s) { s.log = {1, 2}; });
    store.receive(CounterFeature::Record{3}, [](State& s) { s.log = {1, 2, 3}; });
}

// The three sends fall at 0, 600 and 1200 ms of clock time, and the clock ends at 2200 ms. The
// single Increment is therefore due one full second after the last send, and the count reaches 1,
// not 3.
TEST_F(CounterTest, CancelInFlightKeepsOnlyTheNewestEffect) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::DelayedIncrement{});
    // The effect goes to sleep on its own thread. Advancing before it does would let the sleep
    // begin at the later time and end too late.
    clock->waitForSleepers(1);
    clock->advance(600ms);
    store.send(CounterFeature::DelayedIncrement{});
    clock->waitForSleepers(1);
    clock->advance(600ms);
    store.send(CounterFeature::DelayedIncrement{});
    clock->waitForSleepers(1);
    clock->advance(999ms);
    clock->advance(1ms);
    store.receive(CounterFeature::Increment{}, [](State& s) { s.count = 1; });
}

// Both effects share the same second of sleep, so a single advance brings two Increments. This is
// the counterpart of the test above, where a new send replaces the effect before it.
TEST_F(CounterTest, EffectsUnderOneIdRunSideBySideUnlessCancellingInFlight) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::ScheduledIncrement{});
    store.send(CounterFeature::ScheduledIncrement{});
    clock->waitForSleepers(2);
    clock->advance(1s);
    store.receive(CounterFeature::Increment{}, [](State& s) { s.count = 1; });
    store.receive(CounterFeature::Increment{}, [](State& s) { s.count = 2; });
}

TEST_F(CounterTest, CancelByIdEndsEveryEffectUnderItAndNoOther) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::ScheduledIncrement{});
    store.send(CounterFeature::ScheduledIncrement{});
    store.send(CounterFeature::Park{});
    // Two scheduled increments and the parked effect make three sleepers. Cancelling the delayed
    // ones has to leave exactly one, and Unpark then ends that one too.
    clock->waitForSleepers(3);
    store.send(CounterFeature::CancelDelayed{});
    // Read right after send() without waiting, so a cancelled sleeper has to be gone by the time
    // the cancelling call returns.
    EXPECT_EQ(clock->sleeperCount(), 1u);
    store.send(CounterFeature::Unpark{});
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

// The clock never moves here, so the stop request alone has to wake the effect and let the store
// finish.
TEST_F(CounterTest, CancelStopsASleepingEffectWithoutAdvancingTheClock) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::Park{});
    clock->waitForSleepers(1);
    store.send(CounterFeature::Unpark{});
    store.finish();
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(CounterTest, ActionsSentBeforeACancellationButNotYetArrivedAreDropped) {
    TestStore store(State{}, CounterFeature{clock});
    store.send(CounterFeature::Park{.sendFirst = true});
    // The Increment is queued once the effect sleeps; cancelling now must keep it from arriving.
    clock->waitForSleepers(1);
    // The queued job looks at the stop token when its turn comes, not when it is posted, which is
    // why a late cancel still holds it back.
    store.send(CounterFeature::Unpark{});
}

TEST_F(CounterTest, AnErrorAnEffectDoesNotHandleIsReported) {
    // The report is made on the effect's thread, so the check has to collect failures from all
    // threads and not just from this one. It matches when the failure contains the given text.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            TestStore store(State{}, CounterFeature{});
            store.send(CounterFeature::Fail{});
        },
        "An effect ended with an error that it did not handle: disk full");
}

// A repeating timer driven by the feature's clock.
struct TimerFeature {
    struct State {
        int ticks = 0;
        bool running = false;
        bool operator==(const State&) const = default;
    };
    struct Start {
        bool operator==(const Start&) const = default;
    };
    struct Stop {
        bool operator==(const Stop&) const = default;
    };
    struct Tick {
        bool operator==(const Tick&) const = default;
    };
    using Action = std::variant<Start, Stop, Tick>;

    enum class CancelID { timer };

    std::shared_ptr<Clock> clock;

    // Start and Stop meet through the one cancel identifier. A Tick only counts, because the timer
    // effect goes on by itself and needs no restart.
    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<Start>(action)) {
            state.running = true;
            // The second argument cancels a timer already running under the identifier, so a
            // repeated Start never leaves two of them ticking.
            return Effect<Action>::timer(clock, 20s, Tick{}).cancellable(CancelID::timer, true);
        }
        if (std::holds_alternative<Stop>(action)) {
            state.running = false;
            return Effect<Action>::cancel(CancelID::timer);
        }
        ++state.ticks;
        return {};
    }
};

// The interval is 20 s: advancing by 19 falls one second short, and the next second completes it.
// The second Tick comes after one whole step of 20.
TEST(TimerTest, TicksEveryIntervalOfTheTestClockUntilStopped) {
    const auto clock = std::make_shared<TestClock>();
    TestStore store(TimerFeature::State{}, TimerFeature{clock});
    using S = TimerFeature::State;

    store.send(TimerFeature::Start{}, [](S& s) { s.running = true; });
    clock->waitForSleepers(1);
    clock->advance(19s);
    clock->advance(1s);
    store.receive(TimerFeature::Tick{}, [](S& s) { s.ticks = 1; });
    // The timer has to be asleep again before the next advance, or its second interval would begin
    // too late.
    clock->waitForSleepers(1);
    clock->advance(20s);
    store.receive(TimerFeature::Tick{}, [](S& s) { s.ticks = 2; });

    store.send(TimerFeature::Stop{}, [](S& s) { s.running = false; });
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

// The first timer would be due at 20 s. Starting again at 10 s moves that to 30 s, so the two
// later advances of 10 s bring one Tick in total.
TEST(TimerTest, StartingAgainReplacesTheRunningTimer) {
    const auto clock = std::make_shared<TestClock>();
    TestStore store(TimerFeature::State{}, TimerFeature{clock});
    using S = TimerFeature::State;

    store.send(TimerFeature::Start{}, [](S& s) { s.running = true; });
    clock->waitForSleepers(1);
    clock->advance(10s);
    // No state change is stated because running is already true from the first Start.
    store.send(TimerFeature::Start{});
    clock->waitForSleepers(1);
    clock->advance(10s);
    clock->advance(10s);
    store.receive(TimerFeature::Tick{}, [](S& s) { s.ticks = 1; });
    store.send(TimerFeature::Stop{}, [](S& s) { s.running = false; });
}

// A child feature composed into its parent by the parent's reducer.
struct ChildFeature {
    struct State {
        std::string text;
        bool operator==(const State&) const = default;
    };
    struct Load {
        bool operator==(const Load&) const = default;
    };
    struct Loaded {
        std::string text;
        bool operator==(const Loaded&) const = default;
    };
    using Action = std::variant<Load, Loaded>;

    // Load answers in two ways, with a plain send and from a thread. The runner posts the send
    // before it starts the thread, so "at once" arrives first every time.
    Effect<Action> reduce(State& state, const Action& action) {
        if (const auto* loaded = std::get_if<Loaded>(&action)) {
            state.text = loaded->text;
            return {};
        }
        return Effect<Action>::merge(
            Effect<Action>::send(Loaded{"at once"}),
            Effect<Action>::run([](Send<Action> send, std::stop_token) { send(Loaded{"from a thread"}); }));
    }
};

struct ParentFeature {
    struct State {
        ChildFeature::State child;
        int childActions = 0;
        bool operator==(const State&) const = default;
    };
    struct Child {
        ChildFeature::Action action;
        bool operator==(const Child&) const = default;
    };
    using Action = std::variant<Child>;

    ChildFeature child;

    // Counts each action that passes through to the child, then wraps the child's effect so that
    // its actions return as Child and take the same route again.
    Effect<Action> reduce(State& state, const Action& action) {
        ++state.childActions;
        return child.reduce(state.child, std::get<Child>(action).action)
            .map([](ChildFeature::Action childAction) { return Action{Child{std::move(childAction)}}; });
    }
};

// The counter follows the round trip: Load makes it 1, "at once" 2 and "from a thread" 3. An
// action that skipped the parent's reducer would leave it behind.
TEST(EffectMapTest, AChildsEffectsSendTheirActionsEmbeddedInTheParents) {
    TestStore<ParentFeature> store(ParentFeature::State{});
    using S = ParentFeature::State;
    store.send(ParentFeature::Child{ChildFeature::Load{}}, [](S& s) { s.childActions = 1; });
    store.receive(ParentFeature::Child{ChildFeature::Loaded{"at once"}}, [](S& s) {
        s.child.text = "at once";
        s.childActions = 2;
    });
    store.receive(ParentFeature::Child{ChildFeature::Loaded{"from a thread"}}, [](S& s) {
        s.child.text = "from a thread";
        s.childActions = 3;
    });
}

// Cancelling in flight puts a cancel item ahead of the send, hence two items. Mapping has to keep
// the identifier on both, or a child's effects could no longer be cancelled once embedded in a
// parent.
TEST(EffectMapTest, KeepsCancellationIds) {
    auto mapped = Effect<ChildFeature::Action>::send(ChildFeature::Load{})
                      .cancellable("child", true)
                      .map([](ChildFeature::Action action) {
                          return ParentFeature::Action{ParentFeature::Child{action}};
                      });
    const auto items = std::move(mapped).items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<Effect<ParentFeature::Action>::CancelWork>(items[0].work).id, EffectID("child"));
    EXPECT_EQ(items[1].ids, std::vector<EffectID>{"child"});
}

// Looks at the items themselves, without running them: item 0 holds Record 1 and item 2 holds
// Record 3.
TEST(EffectMergeTest, AListOfEffectsStartsInItsOrder) {
    using E = Effect<CounterFeature::Action>;
    std::vector<E> effects;
    for (int value = 1; value <= 3; ++value)
        effects.push_back(E::send(CounterFeature::Record{value}));
    const auto items = E::merge(std::move(effects)).items();
    ASSERT_EQ(items.size(), 3u);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(std::get<E::SendWork>(items[index].work).action,
                  CounterFeature::Action{CounterFeature::Record{index + 1}});
}

// The first cases of both enumerations have the raw value 0, so only the type can tell them apart.
enum class FirstID { a, b };
enum class SecondID { a };

// Equality covers type, name, value and index together. An index of 0 therefore differs from no
// index, and the text "0" differs from a case whose raw value is 0.
TEST(EffectIDTest, EqualOnlyForTheSameTextOrTheSameCaseOfTheSameEnumeration) {
    struct Case {
        EffectID left;
        EffectID right;
        bool equal;
    };
    const Case cases[] = {
        {"search", "search", true},
        {"search", "Search", false},
        {FirstID::a, FirstID::a, true},
        {FirstID::a, FirstID::b, false},
        {FirstID::a, SecondID::a, false},
        {EffectID(FirstID::a, 3), EffectID(FirstID::a, 3), true},
        {EffectID(FirstID::a, 3), EffectID(FirstID::a, 4), false},
        {EffectID(FirstID::a, 0), FirstID::a, false},
        {"0", FirstID::a, false},
    };
    for (const auto& [left, right, equal] : cases)
        EXPECT_EQ(left == right, equal) << left.description() << " vs " << right.description();
}

// The type name comes with its namespaces, and the number is the raw value: b is the second case,
// so it prints as 1.
TEST(EffectIDTest, DescribesItself) {
    EXPECT_EQ(EffectID("search").description(), "\"search\"");
    EXPECT_EQ(EffectID(FirstID::b).description(), "platform::(anonymous namespace)::FirstID(1)");
    EXPECT_EQ(EffectID(FirstID::a, 7).description(), "platform::(anonymous namespace)::FirstID(0, 7)");
}

} // namespace
} // namespace platform
