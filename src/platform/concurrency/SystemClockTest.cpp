/*
 * Checks the live clock in real time: a 24-hour sleep must end on a stop request, a token stopped
 * beforehand must throw, and a zero sleep must return.
 */
#include "platform/concurrency/SystemClock.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockTest, CancellingWakesALongSleepAtOnce) {
    SystemClock clock;
    std::latch sleeping(1);
    std::atomic<bool> cancelled = false;
    Task task([&](std::stop_token stop) {
        sleeping.count_down();
        try {
            clock.sleepFor(24h, stop);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    // The latch opens just before the sleep begins, so the cancel may come before or during it;
    // both must throw.
    sleeping.wait();

    const auto start = std::chrono::steady_clock::now();
    task.cancel();
    task.join();

    EXPECT_TRUE(cancelled);
    // Generous bound: the sleep must end on the stop request, not on its own.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(SystemClockTest, ThrowsAtOnceWhenStopWasAlreadyRequested) {
    SystemClock clock;
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(clock.sleepFor(24h, source.get_token()), CancellationError);
    // A zero sleep is already due, yet the stop must still win over the deadline.
    EXPECT_THROW(clock.sleepFor(0s, source.get_token()), CancellationError);
}

TEST(SystemClockTest, ZeroSleepReturnsAndTimeDoesNotGoBack) {
    SystemClock clock;
    const auto before = clock.now();
    clock.sleepFor(0s, {});
    EXPECT_GE(clock.now(), before);
}

} // namespace
} // namespace platform
