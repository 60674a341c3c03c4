/*
 * Checks how a Task ends: through its destructor, join(), move assignment or an escaping
 * exception. Sleeps run on a TestClock nobody advances, so a sleeping body can end only by
 * cancellation, and a sleeper count of zero shows that it has left the sleep.
 */
#include "platform/concurrency/Task.h"

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/TestClock.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(TaskTest, DestructorCancelsAndJoins) {
    TestClock clock;
    std::atomic<bool> ended = false;
    {
        Task task([&](std::stop_token stop) {
            clock.sleepFor(1h, stop);
            ended = true;
        });
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    // Joined: the body has finished, and ended through cancellation rather than the sleep.
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_FALSE(ended);
}

TEST(TaskTest, JoinWaitsForTheBodyToFinish) {
    AsyncChannel<int> results;
    Task task([&](std::stop_token) { results.send(42); });
    task.join();
    EXPECT_FALSE(task.joinable());
    results.close();
    EXPECT_EQ(results.next({}), 42);
}

TEST(TaskTest, MoveAssignmentEndsTheTaskThatWasThere) {
    TestClock clock;
    Task task([&](std::stop_token stop) { clock.sleepFor(1h, stop); });
    ASSERT_TRUE(clock.waitForSleepers(1));

    // The old task is stopped and joined inside the assignment, so the count below needs no wait.
    task = Task([](std::stop_token) {});
    EXPECT_EQ(clock.sleeperCount(), 0u);

    Task moved = std::move(task);
    moved.join();
}

TEST(TaskTest, AnUncaughtErrorIsReported) {
    // The issue is raised on the task's own thread, hence the variant that watches all threads.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            Task task([](std::stop_token) { throw std::runtime_error("disk on fire"); });
            task.join();
        },
        "Task ended with an uncaught error: disk on fire");
}

} // namespace
} // namespace platform
