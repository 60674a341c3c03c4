/*
 * Drives the debouncer with a clock that moves only when a test advances it. As deliveries happen
 * on another thread, the tests never read the count straight after advancing: they first wait
 * until the worker sleeps on the clock or until a delivery has been counted.
 */
#include "core/recognition/shazamlibrary/ChangeDebouncer.h"

#include "platform/concurrency/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvell {
namespace {

using namespace std::chrono_literals;

class ChangeDebouncerTest : public ::testing::Test {
protected:
    // Takes the lock because the debouncer's thread writes the count.
    int deliveries() const {
        std::lock_guard lock(mutex);
        return delivered;
    }

    // Waits (bounded) until `count` deliveries have happened.
    bool waitForDeliveries(int count) {
        std::unique_lock lock(mutex);
        // The ten seconds are real time, not the test clock's, so a missing delivery fails the
        // test instead of hanging it.
        return changed.wait_for(lock, 10s, [&] { return delivered >= count; });
    }

    // Schedules and waits until the debouncer sleeps on the clock: everything delivered before
    // has been delivered by then.
    void scheduleAndSettle() {
        debouncer.schedule();
        // One thread both delivers and sleeps, so once it sleeps again an earlier delivery has
        // finished.
        ASSERT_TRUE(clock->waitForSleepers(1));
    }

    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    mutable std::mutex mutex;
    std::condition_variable changed;
    int delivered = 0;
    // Declared last so that it is built after, and destroyed before, the mutex, condition and
    // counter its thread uses.
    ChangeDebouncer debouncer{clock, 500ms, [this] {
                                  {
                                      std::lock_guard lock(mutex);
                                      ++delivered;
                                  }
                                  changed.notify_all();
                              }};
};

TEST_F(ChangeDebouncerTest, BurstIsDeliveredOnceTheIntervalAfterItsLastCall) {
    scheduleAndSettle();
    clock->advance(200ms);
    debouncer.schedule();
    clock->advance(200ms);
    debouncer.schedule();
    // 899 ms after the first call, 499 ms after the last.
    clock->advance(499ms);
    // The calls at 200 and 400 ms moved the deadline from 500 to 900, so at 899 the worker must be
    // asleep again.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(deliveries(), 0);

    clock->advance(1ms);
    ASSERT_TRUE(waitForDeliveries(1));

    // Another round through the worker would bring out a surplus second delivery before the count
    // is read.
    scheduleAndSettle();
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(ChangeDebouncerTest, CallsFurtherApartThanTheIntervalAreDeliveredEach) {
    scheduleAndSettle();
    clock->advance(500ms);
    ASSERT_TRUE(waitForDeliveries(1));

    scheduleAndSettle();
    EXPECT_EQ(deliveries(), 1);
    clock->advance(600ms);
    ASSERT_TRUE(waitForDeliveries(2));

    scheduleAndSettle();
    EXPECT_EQ(deliveries(), 2);
}

TEST_F(ChangeDebouncerTest, StopDropsTheWaitingDeliveryAndAllLaterOnes) {
    scheduleAndSettle();

    debouncer.stop();
    debouncer.schedule();
    clock->advance(1s);

    // The worker has been joined, so the late schedule() sets a deadline that no thread waits for.
    EXPECT_EQ(clock->sleeperCount(), 0U);
    EXPECT_EQ(deliveries(), 0);
}

} // namespace
} // namespace orvell
