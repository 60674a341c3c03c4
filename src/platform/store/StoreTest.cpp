/*
 * Runs real stores against a main queue that is drained by hand, so a test sees the state both
 * before and after an effect's action arrives. Covers reducing, observing, destroying a store with
 * effects still running, and sending from the wrong thread.
 */
#include "platform/store/Store.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/store/CounterFeature.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

using fixtures::CounterFeature;
using State = CounterFeature::State;

struct StoreTest : testing::Test {
    // Effects deliver from their own threads, so the test drains until they have.
    template <class Condition>
    bool drainUntil(const Condition& condition) {
        // The limit turns an action that never arrives into a failed check instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.drain();
            std::this_thread::yield();
        }
        return true;
    }

    ManualMainQueue& queue = dynamic_cast<ManualMainQueue&>(MainQueue::shared());
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
};

TEST_F(StoreTest, SendReducesAtOnceAndEffectActionsArriveThroughTheMainQueue) {
    Store store(State{}, CounterFeature{clock});
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(store.state().count, 1);

    store.send(CounterFeature::FactRequested{});
    // The action has been reduced, but its effect's answer can arrive only through a drain, so the
    // fact is still missing.
    EXPECT_EQ(store.state().fact, std::nullopt);
    ASSERT_TRUE(drainUntil([&] { return store.state().fact.has_value(); }));
    EXPECT_EQ(store.state().fact, "1 is a good number");
}

TEST_F(StoreTest, ObserversHearOfEveryChangeAndOfNothingElse) {
    Store store(State{}, CounterFeature{clock});
    std::vector<int> seen;
    auto observation = store.observe([&] { seen.push_back(store.state().count); });

    store.send(CounterFeature::Increment{});
    store.send(CounterFeature::CancelDelayed{});
    store.send(CounterFeature::Decrement{});
    store.send(CounterFeature::RecordOneTwoThree{});
    queue.drain();
    // Increment gives 1, CancelDelayed changes nothing and Decrement gives 0. The three Records
    // then change only the log, so the count is seen as 0 three more times.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 0, 0}));

    observation.cancel();
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(seen.size(), 5u);
}

// The first callback runs before the second and ends it during the same round. The store locks
// each weak pointer just before calling, so even the first Increment misses the second callback.
TEST_F(StoreTest, AnObservationEndedByAnotherCallbackIsNotCalledAgain) {
    Store store(State{}, CounterFeature{clock});
    StoreObservation second;
    int secondCalls = 0;
    auto first = store.observe([&] { second.cancel(); });
    second = store.observe([&] { ++secondCalls; });

    store.send(CounterFeature::Increment{});
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(secondCalls, 0);
}

// An observation owns its callback and holds nothing of the store, so cancelling it later touches
// no destroyed object.
TEST_F(StoreTest, AnObservationMayOutliveItsStore) {
    StoreObservation observation;
    {
        Store store(State{}, CounterFeature{clock});
        observation = store.observe([] {});
    }
    observation.cancel();
}

TEST_F(StoreTest, DestroyingTheStoreStopsItsEffectsAndDropsWhatTheySent) {
    auto store = std::make_unique<Store<CounterFeature>>(State{}, CounterFeature{clock});
    store->send(CounterFeature::Park{.sendFirst = true});
    store->send(CounterFeature::Flood{});
    clock->waitForSleepers(1);

    // Stops and joins both effect threads, so the checks below need no waiting. Nothing has been
    // drained yet, so what the effects sent is still queued.
    store.reset();
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // Holds the Increments both effects sent to the store that is gone.
    EXPECT_GT(queue.drain(), 0u);
}

// The thread is joined before the count is read, so a count of 0 means that the action was refused
// and not merely late.
TEST_F(StoreTest, SendOffTheMainQueueIsReportedAndIgnored) {
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            Store<CounterFeature> store(State{});
            std::thread([&store] { store.send(CounterFeature::Increment{}); }).join();
            EXPECT_EQ(store.state().count, 0);
        },
        "Store::send was called off the main queue; ignored platform::fixtures::CounterFeature::Increment");
}

} // namespace
} // namespace platform
