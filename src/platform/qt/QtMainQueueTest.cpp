/*
 * Checks the Qt queue against a real event loop: jobs wait for the loop, keep their posting order,
 * and run on the application's thread whichever thread posted them. Each test posts its jobs first
 * and then calls runUntilIdle, which queues a quit behind them and runs the loop up to it.
 */
#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

class QtMainQueueTest : public testing::Test {
protected:
    // One application for the whole executable, as Qt allows only one.
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so both must outlive it; hence the
        // statics.
        static int argc = 1;
        static char name[] = "platform_qt_test";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    static void TearDownTestSuite() { application.reset(); }

    // Runs the event loop until `done` is posted behind every job already queued, with a
    // generous real-time guard against a queue that never delivers.
    static void runUntilIdle(QtMainQueue& queue) {
        QEventLoop loop;
        queue.post([&loop] { loop.quit(); });
        // The loop is the timer's context object, so returning from here cancels the timer and no
        // late failure reaches another test.
        QTimer::singleShot(10000, &loop, [&loop] {
            ADD_FAILURE() << "main queue did not run its jobs";
            loop.quit();
        });
        loop.exec();
    }

    static inline std::unique_ptr<QCoreApplication> application;
    QtMainQueue queue;
};

TEST_F(QtMainQueueTest, RunsJobsOnTheEventLoopInPostingOrder) {
    std::vector<int> ran;
    for (int index = 0; index < 5; ++index)
        queue.post([&ran, index] { ran.push_back(index); });
    // Nothing may have run yet, as posting from the application's own thread must not call the job
    // directly.
    EXPECT_TRUE(ran.empty());

    runUntilIdle(queue);
    EXPECT_EQ(ran, (std::vector{0, 1, 2, 3, 4}));
}

TEST_F(QtMainQueueTest, JobsPostedByAJobRunAfterThoseAlreadyWaiting) {
    std::vector<std::string> ran;
    queue.post([&] {
        ran.push_back("first");
        queue.post([&] { ran.push_back("posted by first"); });
    });
    queue.post([&] { ran.push_back("second"); });

    // The job posted by the first one lands behind this run's quit, so the second run makes sure
    // it is delivered.
    runUntilIdle(queue);
    runUntilIdle(queue);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST_F(QtMainQueueTest, JobsFromAnotherThreadRunOnTheApplicationThreadInTheirOrder) {
    std::vector<int> ran;
    std::vector<bool> onMainThread;
    bool currentElsewhere = true;
    std::thread worker([&] {
        currentElsewhere = queue.isCurrent();
        for (int index = 0; index < 100; ++index) {
            queue.post([&, index] {
                ran.push_back(index);
                onMainThread.push_back(queue.isCurrent());
            });
        }
    });
    // Joining first puts all 100 jobs ahead of the quit and makes currentElsewhere readable
    // without a race. The vectors need no lock, since only jobs on the application's thread fill
    // them.
    worker.join();
    runUntilIdle(queue);

    EXPECT_FALSE(currentElsewhere);
    EXPECT_TRUE(queue.isCurrent());
    ASSERT_EQ(ran.size(), 100u);
    for (int index = 0; index < 100; ++index)
        EXPECT_EQ(ran[index], index);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), true), 100);
}

} // namespace
} // namespace platform
