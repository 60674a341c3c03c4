/*
 * Exercises `delayed`, `wait` and `executeOnMainThread` without real waiting. The fixture installs
 * a hand-driven clock as the clock dependency, so a delay passes only when a test advances it. The
 * delay tests first let the other side reach its sleep, then advance, cancel or drop, then look at
 * the result. The main-thread tests instead drain the shared queue by hand, playing the part of an
 * event loop.
 */
#include "plintha/tasks/TaskExtensions.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace plintha {
namespace {

using namespace std::chrono_literals;

class TaskExtensionsTest : public testing::Test {
protected:
    // Declared before `dependencies_`, whose lambda reads it through `this`; members are built in
    // this order and torn down in reverse.
    std::shared_ptr<platform::TestClock> clock_ = std::make_shared<platform::TestClock>();
    platform::DependencyScope dependencies_{
        [this](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock_); }};
};

TEST_F(TaskExtensionsTest, DelayedRunsTheOperationOnceTheDelayHasPassed) {
    std::atomic<bool> ran = false;
    auto task = delayed(2.5, [&] {
        ran = true;
        return 42;
    });
    // Advancing before the task sleeps would count its delay from the later time, and `value()`
    // would then wait for an advance that never comes.
    ASSERT_TRUE(clock_->waitForSleepers(1));

    // 2 s of the 2.5 s have passed, so the operation must still be waiting; the next 500 ms
    // complete the delay exactly.
    clock_->advance(2s);
    EXPECT_FALSE(ran);
    clock_->advance(500ms);

    EXPECT_EQ(task.value(), 42);
    EXPECT_TRUE(ran);
}

TEST_F(TaskExtensionsTest, DelayedCancelledDuringTheDelayNeverRuns) {
    std::atomic<bool> ran = false;
    auto task = delayed(5, [&] { ran = true; });
    ASSERT_TRUE(clock_->waitForSleepers(1));

    task.cancel();

    EXPECT_THROW(task.value(), platform::CancellationError);
    // Moves well past the 5 s, so a sleeper that had survived the cancellation would show itself
    // by setting `ran`.
    clock_->advance(10s);
    EXPECT_FALSE(ran);
}

TEST_F(TaskExtensionsTest, DroppingADelayedTaskCancelsIt) {
    std::atomic<bool> ran = false;
    {
        // The inner scope destroys the task while it sleeps, without any call to `cancel()`.
        auto task = delayed(5, [&] { ran = true; });
        ASSERT_TRUE(clock_->waitForSleepers(1));
    }
    clock_->advance(10s);
    EXPECT_FALSE(ran);
}

TEST_F(TaskExtensionsTest, DelayedPassesTheOperationsFailureOn) {
    auto task = delayed(1, []() -> int { throw std::runtime_error("rate limited"); });
    ASSERT_TRUE(clock_->waitForSleepers(1));
    clock_->advance(1s);

    EXPECT_THROW(task.value(), std::runtime_error);
}

TEST_F(TaskExtensionsTest, DelayedWithoutDelayRunsAtOnce) {
    for (const double seconds : {0.0, -1.0}) {
        auto task = delayed(seconds, [] { return std::string("now"); });
        // Nobody advances the clock here, so `value()` can return only if zero and negative delays
        // skip the sleep.
        EXPECT_EQ(task.value(), "now");
    }
    EXPECT_EQ(clock_->sleeperCount(), 0u);
}

TEST_F(TaskExtensionsTest, WaitSleepsOnTheClockAndEndsQuietlyWhenStopped) {
    wait(-1, {});
    wait(0, {});

    std::atomic<bool> done = false;
    std::jthread sleeper([&](std::stop_token stop) {
        wait(3, stop);
        done = true;
    });
    ASSERT_TRUE(clock_->waitForSleepers(1));
    clock_->advance(3s);
    // Joining first guarantees that `done` has been written before it is checked.
    sleeper.join();
    EXPECT_TRUE(done);

    std::jthread stopped([](std::stop_token stop) { wait(60, stop); });
    ASSERT_TRUE(clock_->waitForSleepers(1));
    stopped.request_stop();
    stopped.join();
    // Still only the 3 s of the first sleeper: the 60 s wait ended through the stop request, not
    // through time passing.
    EXPECT_EQ(clock_->now(), platform::TestClock::defaultStart + 3s);
}

TEST(ExecuteOnMainThreadTest, RunsInlineOnTheMainQueue) {
    // The reference cast throws `std::bad_cast` if the shared queue is of another type.
    auto& queue = dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());

    EXPECT_EQ(executeOnMainThread([] { return 7; }), 7);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ExecuteOnMainThreadTest, OtherThreadsWaitForTheMainQueueToRunIt) {
    auto& queue = dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> done = false;
    // Plain variables suffice for `ranOn` and `failurePassedOn`, because they are read only after
    // the worker is joined.
    std::thread::id ranOn;
    bool failurePassedOn = false;

    std::jthread worker([&] {
        ranOn = executeOnMainThread([] { return std::this_thread::get_id(); });
        try {
            executeOnMainThread([]() -> int { throw std::logic_error("no"); });
        } catch (const std::logic_error&) {
            failurePassedOn = true;
        }
        done = true;
    });
    // The worker blocks until this thread runs its closures, so joining before draining would
    // deadlock.
    while (!done) {
        if (queue.drain() == 0) std::this_thread::yield();
    }
    worker.join();

    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(failurePassedOn);
}

} // namespace
} // namespace plintha
