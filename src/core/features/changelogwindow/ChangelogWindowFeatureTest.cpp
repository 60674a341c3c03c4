/*
 * Drives the feature through a TestStore, checking each state change, and calls onMainQueue
 * directly for the stopped case. HeldSave stands in for the save and blocks until release(), which
 * lets a test send further actions while a mark is certainly running. The tests that use the main
 * queue pass their operation through onMainQueue instead.
 */
#include "core/features/changelogwindow/ChangelogWindowFeature.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>

namespace orvell {
namespace {

using Feature = ChangelogWindowFeature;
using State = Feature::State;

// A read-state store that answers when the test lets it: each save waits for release() and then
// fails or succeeds as `fails` says at that moment.
class HeldSave {
public:
    // The returned function keeps a pointer to this HeldSave, which therefore has to outlive the
    // store that runs it; the tests declare it first for that reason.
    Feature::MarkAsRead operation() {
        return [this](std::stop_token stop) {
            ++started;
            std::unique_lock lock(mutex_);
            // Releases are counted, so a release() that comes before the effect reaches this wait
            // is not lost: releases_ is then 1 and the wait passes at once.
            released_.wait(lock, stop, [this] { return releases_ > 0; });
            // A stopped save leaves without using up a release.
            if (stop.stop_requested()) return;
            --releases_;
            if (fails) throw std::runtime_error("settings are read-only");
        };
    }

    void release() {
        const std::scoped_lock lock(mutex_);
        ++releases_;
        released_.notify_all();
    }

    // Atomic because the test reads or sets these two while the save may run on another thread.
    std::atomic<int> started = 0;
    std::atomic<bool> fails = false;

private:
    std::mutex mutex_;
    std::condition_variable_any released_;
    int releases_ = 0;
};

State shown() {
    return {.isPresented = true};
}

TEST(ChangelogWindowFeatureTest, ASuccessfulMarkRunsOnceAndDismissesTheWindow) {
    HeldSave save;
    platform::TestStore<Feature> store(shown(), Feature{.markAsRead = save.operation()});
    store.send(Feature::MarkAsReadTapped{}, [](State& state) { state.presentation.isAcknowledging = true; });
    // The empty expectation says that the second press changes no state.
    store.send(Feature::MarkAsReadTapped{}, {});
    save.release();
    store.receive(Feature::MarkAsReadFinished{true}, [](State& state) {
        state.presentation.isAcknowledging = false;
        state.isPresented = false;
    });
    // Checked after the result has arrived, when a second save would already have been counted had
    // the second press started one.
    EXPECT_EQ(save.started, 1) << "a press while one runs does nothing";
}

TEST(ChangelogWindowFeatureTest, AFailedMarkKeepsTheWindowOpenUntilALaterPressSucceeds) {
    HeldSave save;
    save.fails = true;
    platform::TestStore<Feature> store(shown(), Feature{.markAsRead = save.operation()});
    store.send(Feature::MarkAsReadTapped{}, [](State& state) { state.presentation.isAcknowledging = true; });
    save.release();
    store.receive(Feature::MarkAsReadFinished{false}, [](State& state) {
        state.presentation = {.isAcknowledging = false, .acknowledgementFailed = true};
    });

    // Set before the second press, so the save that press starts sees the new answer.
    save.fails = false;
    // The press itself clears the failure line, before the outcome of the new try is known.
    store.send(Feature::MarkAsReadTapped{}, [](State& state) {
        state.presentation = {.isAcknowledging = true, .acknowledgementFailed = false};
    });
    save.release();
    store.receive(Feature::MarkAsReadFinished{true}, [](State& state) {
        state.presentation.isAcknowledging = false;
        state.isPresented = false;
    });
}

TEST(ChangelogWindowFeatureTest, AWindowShownAgainDropsAnOldFailureButNotARunningMark) {
    HeldSave save;
    // Starts closed with a failure left over from an earlier mark.
    platform::TestStore<Feature> store(
        State{.presentation = {.acknowledgementFailed = true}, .isPresented = false},
        Feature{.markAsRead = save.operation()});
    store.send(Feature::Shown{}, [](State& state) {
        state.isPresented = true;
        state.presentation.acknowledgementFailed = false;
    });

    store.send(Feature::MarkAsReadTapped{}, [](State& state) { state.presentation.isAcknowledging = true; });
    // Closing does not cancel the mark; isAcknowledging stays true through this step and the next.
    store.send(Feature::Closed{}, [](State& state) { state.isPresented = false; });
    store.send(Feature::Shown{}, [](State& state) { state.isPresented = true; });
    save.release();
    // The late success also dismisses the window that was opened again in the meantime.
    store.receive(Feature::MarkAsReadFinished{true}, [](State& state) {
        state.presentation.isAcknowledging = false;
        state.isPresented = false;
    });
}

// The cast is to a reference, so it throws std::bad_cast when the shared queue is not a manual
// one.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

TEST(ChangelogWindowFeatureTest, OnMainQueueRunsTheOperationThereAndCarriesItsFailureBack) {
    bool ranOnMainQueue = false;
    // Captured by reference: changing it later also changes what the copies of the operation
    // inside each store do.
    bool fails = false;
    const auto operation = Feature::onMainQueue([&] {
        ranOnMainQueue = platform::MainQueue::shared().isCurrent();
        if (fails) throw std::runtime_error("settings are read-only");
    });
    {
        platform::TestStore<Feature> store(shown(), Feature{.markAsRead = operation});
        store.send(Feature::MarkAsReadTapped{},
                   [](State& state) { state.presentation.isAcknowledging = true; });
        store.receive(Feature::MarkAsReadFinished{true}, [](State& state) {
            state.presentation.isAcknowledging = false;
            state.isPresented = false;
        });
    }
    EXPECT_TRUE(ranOnMainQueue);

    // The first store is gone by now, so only the second one runs the failing operation.
    fails = true;
    platform::TestStore<Feature> store(shown(), Feature{.markAsRead = operation});
    store.send(Feature::MarkAsReadTapped{}, [](State& state) { state.presentation.isAcknowledging = true; });
    store.receive(Feature::MarkAsReadFinished{false}, [](State& state) {
        state.presentation = {.isAcknowledging = false, .acknowledgementFailed = true};
    });
}

TEST(ChangelogWindowFeatureTest, OnMainQueueGivesUpWhenStoppedBeforeTheQueueRunsIt) {
    int runs = 0;
    const auto operation = Feature::onMainQueue([&] { ++runs; });
    std::stop_source stop;
    // Requested before the call, so the wait gives up at once instead of blocking this thread on a
    // queue nobody drains.
    stop.request_stop();
    EXPECT_THROW(operation(stop.get_token()), platform::CancellationError);
    // Drained while `runs` is still alive, as the queued job refers to it.
    mainQueue().drain();
    EXPECT_EQ(runs, 1) << "the queued job still runs";
}

} // namespace
} // namespace orvell
