/*
 * Plays the effect on a second thread while the test's thread drains the main queue by hand, which
 * lets each test choose whether the queue or the stop request comes first. The service shows
 * whether an observation is still alive.
 */
#include "platform/store/MainQueueObservations.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/store/StoreObservation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace platform {
namespace {

// A service on the main queue that tells whether anybody still observes it.
struct ObservedService {
    StoreObservation observe() {
        auto callback = std::make_shared<StoreObservation::Callback>([] {});
        observer = callback;
        // The returned observation is the callback's only owner once this returns, so the weak
        // pointer expires as soon as the observation ends.
        return StoreObservation(callback);
    }

    bool isObserved() const { return !observer.expired(); }

    std::weak_ptr<StoreObservation::Callback> observer;
};

struct MainQueueObservationsTest : testing::Test {
    ManualMainQueue& queue = dynamic_cast<ManualMainQueue&>(MainQueue::shared());
    ObservedService service;
    std::atomic<bool> ranOnMainQueue = false;
    std::optional<bool> started;
};

TEST_F(MainQueueObservationsTest, ObservesOnTheMainQueueAndEndsTheObservationsWithTheEffect) {
    std::stop_source stop;
    std::atomic<bool> hasStarted = false;
    std::jthread effect([&](std::stop_token) {
        MainQueueObservations observations;
        started = observations.start(stop.get_token(), [&](MainQueueObservations::Keeper& keep) {
            ranOnMainQueue = queue.isCurrent();
            keep(service.observe());
        });
        // Set after started is written, so the test's thread may read started once it sees this
        // flag.
        hasStarted = true;
        MainQueueObservations::waitForStop(stop.get_token());
    });

    // start() blocks the effect until its job has run, so this thread has to keep draining.
    while (!hasStarted)
        queue.drain();
    EXPECT_TRUE(ranOnMainQueue);
    EXPECT_EQ(started, true);
    EXPECT_TRUE(service.isObserved());

    stop.request_stop();
    // The observations are destroyed as the effect's function returns, so after the join they have
    // ended.
    effect.join();
    EXPECT_FALSE(service.isObserved());
}

TEST_F(MainQueueObservationsTest, AnEffectStoppedBeforeTheMainQueueRanObservesNothing) {
    std::stop_source stop;
    std::jthread effect([&](std::stop_token) {
        MainQueueObservations observations;
        started = observations.start(stop.get_token(),
                                     [&](MainQueueObservations::Keeper& keep) { keep(service.observe()); });
    });

    stop.request_stop();
    effect.join();
    // The job is still queued here. It finds the core ended and returns without calling observe.
    queue.drain();

    EXPECT_EQ(started, false);
    EXPECT_FALSE(service.isObserved());
}

} // namespace
} // namespace platform
