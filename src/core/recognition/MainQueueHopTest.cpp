/*
 * Checks that work handed to the main queue from a background thread comes back as a value, an
 * exception or a cancellation. Each test starts runOnMainQueue through std::async and plays the
 * main queue itself from the test thread, since queued jobs run there when it drains. The order of
 * stop and drain decides which path is taken: a stop before the drain abandons the job, while one
 * raised inside the running operation still lets it finish.
 */
#include "core/recognition/MainQueueHop.h"

#include "platform/concurrency/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace orvell {
namespace {

// The cast is unchecked, so the test program must have installed a ManualMainQueue as the shared
// queue.
platform::ManualMainQueue& mainQueue() {
    return static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// Drains the main queue until `future` is ready; false after a real-time guard.
template <class T>
bool drainUntilReady(std::future<T>& future) {
    // Waits in steps of a millisecond and drains between them, because the job may be posted only
    // after an earlier drain found the queue empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        mainQueue().drain();
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

TEST(MainQueueHopTest, RunsTheOperationOnTheMainQueueAndReturnsItsValue) {
    auto value = std::async(std::launch::async, [] {
        return runOnMainQueue(std::stop_token(), [] { return platform::MainQueue::shared().isCurrent(); });
    });

    ASSERT_TRUE(drainUntilReady(value));
    EXPECT_TRUE(value.get());
}

TEST(MainQueueHopTest, AStopBeforeTheJobRunsSkipsTheOperation) {
    std::stop_source stop;
    bool ran = false;
    auto value =
        std::async(std::launch::async, [&] { return runOnMainQueue(stop.get_token(), [&] { ran = true; }); });
    // The job must be queued but not run when the stop comes, so the test waits for it without
    // draining.
    while (mainQueue().pendingCount() == 0)
        std::this_thread::yield();

    stop.request_stop();

    // Nothing has drained the queue yet, so the stop alone ends the caller's wait. The drain
    // afterwards meets the abandoned job, which must return without touching `ran`.
    EXPECT_THROW(value.get(), platform::CancellationError);
    mainQueue().drain();
    EXPECT_FALSE(ran);
}

TEST(MainQueueHopTest, AnOperationThatStopsItsOwnTaskIsWaitedFor) {
    std::stop_source stop;
    auto value = std::async(std::launch::async, [&] {
        int local = 1;
        return runOnMainQueue(stop.get_token(), [&] {
            // The phase is already running here, so the stop ends only the first wait of
            // runOnMainQueue. Its second wait ignores the token and lasts until the result 1 + 1 =
            // 2 is stored.
            stop.request_stop();
            // The caller still waits, so its locals are still there.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return local + 1;
        });
    });

    ASSERT_TRUE(drainUntilReady(value));
    EXPECT_EQ(value.get(), 2);
}

TEST(MainQueueHopTest, TheOperationsErrorReachesTheCaller) {
    auto value = std::async(std::launch::async, [] {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and take the other branch of runOnMainQueue.
        return runOnMainQueue(std::stop_token(), []() -> int { throw std::runtime_error("no"); });
    });

    ASSERT_TRUE(drainUntilReady(value));
    EXPECT_THROW(value.get(), std::runtime_error);
}

} // namespace
} // namespace orvell
