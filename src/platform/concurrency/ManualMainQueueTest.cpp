/*
 * Pins down that jobs wait for drain(), run in posting order and may come from another thread.
 * Jobs write to plain locals without a lock, because they run on the test's own thread inside
 * drain().
 */
#include "platform/concurrency/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(ManualMainQueueTest, RunsJobsInPostingOrderOnlyWhenDrained) {
    ManualMainQueue queue;
    std::vector<int> ran;
    for (int index = 0; index < 3; ++index)
        queue.post([&ran, index] { ran.push_back(index); });

    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.pendingCount(), 3u);
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(ran, (std::vector{0, 1, 2}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueueTest, JobsPostedWhileDrainingRunAfterThoseAlreadyWaiting) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.post([&] {
        ran.push_back("first");
        queue.post([&] { ran.push_back("posted by first"); });
    });
    queue.post([&] { ran.push_back("second"); });

    // The nested job goes behind "second", which was already queued, and the same drain() still
    // runs it: three jobs in all.
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST(ManualMainQueueTest, AcceptsJobsFromOtherThreadsAndIsCurrentOnlyOnItsOwn) {
    ManualMainQueue queue;
    // Starts as true so that the false below must have been written by the other thread.
    bool currentElsewhere = true;
    std::thread other([&] {
        currentElsewhere = queue.isCurrent();
        for (int index = 0; index < 100; ++index)
            queue.post([] {});
    });
    other.join();

    EXPECT_FALSE(currentElsewhere);
    EXPECT_TRUE(queue.isCurrent());
    EXPECT_EQ(queue.drain(), 100u);
}

} // namespace
} // namespace platform
