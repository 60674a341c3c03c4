/*
 * Drives a TestClock from the test thread while Task threads sleep on it. Tests with sleepers
 * first wait until the expected number is registered, since an advance made earlier would move
 * time before the deadlines were set. Then they advance or cancel, and join a task before reading
 * what it recorded, because a released sleeper goes on running alongside the test.
 */
#include "platform/concurrency/TestClock.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/concurrency/Task.h"
#include "platform/issuereporting/IssueReporting.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class TestClockTest : public testing::Test {
protected:
    // Starts a task that sleeps `duration` on the clock and then records `name` with the time it saw.
    Task sleeper(std::string name, Clock::Duration duration) {
        return Task([this, name = std::move(name), duration](std::stop_token stop) {
            clock.sleepFor(duration, stop);
            woken.withValue([&](auto& names) { names.push_back(name); });
        });
    }

    std::vector<std::string> wokenNames() { return woken.value(); }

    // The tasks are locals of a test body, so they are joined before these members are destroyed.
    TestClock clock;
    LockIsolated<std::vector<std::string>> woken;
};

TEST_F(TestClockTest, StartsAtAFixedInstantAndMovesOnlyWhenAdvanced) {
    EXPECT_EQ(clock.now(), TestClock::defaultStart);
    clock.advance(90s);
    EXPECT_EQ(clock.now(), TestClock::defaultStart + 90s);
    EXPECT_EQ(TestClock(Clock::Instant{}).now(), Clock::Instant{});
}

TEST_F(TestClockTest, WakesEachSleeperAtTheAdvanceThatReachesItsDeadline) {
    auto shortSleeper = sleeper("short", 5s);
    auto longSleeper = sleeper("long", 10s);
    ASSERT_TRUE(clock.waitForSleepers(2));

    // One second short of the first deadline; the next advance lands on it exactly.
    clock.advance(4s);
    EXPECT_TRUE(wokenNames().empty());
    EXPECT_EQ(clock.sleeperCount(), 2u);

    clock.advance(1s);
    shortSleeper.join();
    EXPECT_EQ(wokenNames(), std::vector<std::string>{"short"});
    EXPECT_EQ(clock.sleeperCount(), 1u);

    // 5 s + 4.999 s is one millisecond short of the 10 s deadline.
    clock.advance(4999ms);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    clock.advance(1ms);
    longSleeper.join();
    EXPECT_EQ(wokenNames(), (std::vector<std::string>{"short", "long"}));
}

TEST_F(TestClockTest, OneAdvanceWakesEverySleeperWithinItAndLeavesTheRest) {
    auto late = sleeper("late", 3s);
    auto early = sleeper("early", 1s);
    auto beyond = sleeper("beyond", 1h);
    auto middle = sleeper("middle", 2s);
    ASSERT_TRUE(clock.waitForSleepers(4));

    clock.advance(3s);
    // Every sleeper within the advance has left sleepFor by the time advance returns.
    EXPECT_EQ(clock.sleeperCount(), 1u);
    EXPECT_EQ(clock.now(), TestClock::defaultStart + 3s);
    early.join();
    middle.join();
    late.join();
    // Only the number is checked: the clock releases the sleepers in deadline order, but each adds
    // its name after leaving the sleep, so the order of the names is open.
    EXPECT_EQ(wokenNames().size(), 3u);
}

TEST_F(TestClockTest, DeadlinesCountFromTheTimeOfSleeping) {
    clock.advance(100s);
    auto task = sleeper("after advance", 5s);
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The sleep began at +100 s and is due at +105 s, so +104 s must not wake it.
    clock.advance(4s);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    clock.advance(1s);
    task.join();
    EXPECT_EQ(wokenNames(), std::vector<std::string>{"after advance"});
}

TEST_F(TestClockTest, CancellingWakesASleeperWithoutAdvancing) {
    std::atomic<bool> cancelled = false;
    Task task([&](std::stop_token stop) {
        try {
            clock.sleepFor(1h, stop);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(clock.waitForSleepers(1));

    task.cancel();
    task.join();

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_EQ(clock.now(), TestClock::defaultStart);
}

TEST_F(TestClockTest, AStoppedTokenThrowsEvenForAZeroSleep) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(clock.sleepFor(0s, source.get_token()), CancellationError);
    // A default token has no stop state, so a stop can never be requested and the zero sleep
    // simply returns.
    EXPECT_NO_THROW(clock.sleepFor(0s, {}));
}

TEST_F(TestClockTest, WaitingForSleepersThatNeverComeReportsAnIssue) {
    // The 10 ms guard runs in real time, as nothing advances the clock here, and the issue it
    // reports is the expected failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(clock.waitForSleepers(1, 10ms)),
                            "expected 1 sleepers, still 0 after 10 ms");
}

} // namespace
} // namespace platform
