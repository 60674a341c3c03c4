/*
 * Covers the three ways a set stops its tasks: cancel() by ID, cancelAndJoinAll() and destruction.
 * Where a body must block, it reads from a channel nobody sends to, so only a stop request can end
 * it. Promises tell the test when a body got that far.
 */
#include "platform/concurrency/OwnedTasks.h"

#include "platform/concurrency/AsyncChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace platform {
namespace {

TEST(OwnedTasksTest, CancellingOneTaskLeavesTheOthersRunning) {
    platform::AsyncChannel<int> never;
    std::promise<void> firstEnded;
    std::atomic<int> othersCancelled = 0;
    // Declared last, so it is destroyed first and joins its tasks while the locals they refer to
    // still exist.
    OwnedTasks tasks;
    const auto first = tasks.start([&](std::stop_token stop) {
        try {
            never.next(stop);
        } catch (const platform::CancellationError&) {
            firstEnded.set_value();
            throw;
        }
    });
    tasks.start([&](std::stop_token stop) {
        try {
            never.next(stop);
        } catch (const platform::CancellationError&) {
            ++othersCancelled;
            throw;
        }
    });

    tasks.cancel(first);
    // The entry stays until the next start(), so this finds it again and the second stop request
    // has no effect.
    tasks.cancel(first);

    ASSERT_EQ(firstEnded.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(othersCancelled, 0);
    tasks.cancelAndJoinAll();
    EXPECT_EQ(othersCancelled, 1);
}

TEST(OwnedTasksTest, CancelOnlyAsksSoATaskMayBeCancelledWhileItWaitsForTheCanceller) {
    OwnedTasks tasks;
    std::promise<void> cancelledFromInside;
    std::promise<OwnedTasks::ID> id;
    auto idFuture = id.get_future().share();

    // The ID is known only once start() has returned, so the body waits for it on the shared
    // future before cancelling itself.
    id.set_value(tasks.start([&, idFuture](std::stop_token stop) {
        tasks.cancel(idFuture.get());
        EXPECT_TRUE(stop.stop_requested());
        cancelledFromInside.set_value();
    }));

    EXPECT_EQ(cancelledFromInside.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(OwnedTasksTest, EndingTheSetCancelsAndJoinsEveryTask) {
    platform::AsyncChannel<int> never;
    std::atomic<bool> ended = false;
    {
        OwnedTasks tasks;
        tasks.start([&](std::stop_token stop) {
            struct MarkEnded {
                std::atomic<bool>& flag;
                ~MarkEnded() { flag = true; }
            } mark{ended};
            never.next(stop);
        });
    }
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace platform
