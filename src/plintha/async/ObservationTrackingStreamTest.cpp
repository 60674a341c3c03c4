/*
 * Drives an observation stream from a small observable counter and a main queue that runs when a
 * test drains it. A change calls the stream's callback, which posts a task; draining runs the
 * task, which reads the counter and sends the result that next() hands out. Tests drain before
 * asking for a later result, because next() blocks while there is none. The counter holds its
 * callbacks weakly, so the registration kept by the stream decides how long it is observed.
 */
#include "plintha/async/ObservationTrackingStream.h"

#include "platform/concurrency/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plintha {
namespace {

// Observable state as the stores and defaults offer it: a value and callbacks after each change.
class Counter {
public:
    int value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Copies the live callbacks under the lock and calls them after releasing it, since a callback
    // may call value(), which takes the same non-recursive mutex. The strong copies keep each
    // callback alive during its call.
    void set(int value) {
        std::vector<std::shared_ptr<std::function<void()>>> observers;
        {
            std::lock_guard lock(mutex_);
            value_ = value;
            for (const auto& weak : observers_) {
                if (auto observer = weak.lock()) observers.push_back(observer);
            }
        }
        for (const auto& observer : observers)
            (*observer)();
    }

    // Ended registrations leave their expired entries in the list, so its size would count too
    // many.
    std::size_t observerCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::ranges::count_if(observers_, [](const auto& weak) { return !weak.expired(); }));
    }

    // The returned pointer is the callback's lasting owner; dropping it ends the observation. The
    // function captures this counter, which must outlive it.
    ChangeRegistration registration() {
        return [this](std::function<void()> changed) {
            auto observer = std::make_shared<std::function<void()>>(std::move(changed));
            std::lock_guard lock(mutex_);
            observers_.push_back(observer);
            return std::shared_ptr<void>(observer);
        };
    }

private:
    mutable std::mutex mutex_;
    int value_ = 0;
    std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

class ObservationTrackingStreamTest : public testing::Test {
protected:
    platform::ManualMainQueue& queue_ =
        dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    Counter counter_;
};

TEST_F(ObservationTrackingStreamTest, GivesTheCurrentResultFirstAndThenOnePerChange) {
    counter_.set(1);
    auto stream = observationTrackingStream([this] { return "count " + std::to_string(counter_.value()); },
                                            counter_.registration());
    EXPECT_EQ(stream.next({}), "count 1");

    counter_.set(2);
    queue_.drain();
    EXPECT_EQ(stream.next({}), "count 2");

    counter_.set(3);
    queue_.drain();
    EXPECT_EQ(stream.next({}), "count 3");
}

TEST_F(ObservationTrackingStreamTest, ChangesInOneMainQueueTurnGiveOneResult) {
    auto stream = observationTrackingStream([this] { return counter_.value(); }, counter_.registration());
    EXPECT_EQ(stream.next({}), 0);

    // The first change sets the pending flag and posts a task; the second finds the flag set and
    // posts nothing. The task reads the value when it runs, hence 2 and no separate 1.
    counter_.set(1);
    counter_.set(2);
    EXPECT_EQ(queue_.pendingCount(), 1u);
    queue_.drain();

    EXPECT_EQ(stream.next({}), 2);
    EXPECT_EQ(queue_.pendingCount(), 0u);
}

TEST_F(ObservationTrackingStreamTest, StateThatNeverChangesGivesOneResult) {
    auto stream = observationTrackingStream([] { return 7; }, [](auto) { return std::shared_ptr<void>(); });

    EXPECT_EQ(stream.next({}), 7);
    EXPECT_EQ(queue_.pendingCount(), 0u);
}

TEST_F(ObservationTrackingStreamTest, LaterResultsAreReadOnTheMainQueue) {
    std::vector<std::thread::id> readers;
    auto stream = observationTrackingStream(
        [&] {
            readers.push_back(std::this_thread::get_id());
            return counter_.value();
        },
        counter_.registration());
    // Joining first means the change has been reported before the count is checked; the one read
    // so far is the constructor's.
    std::jthread([this] { counter_.set(5); }).join();
    ASSERT_EQ(readers.size(), 1u);

    queue_.drain();

    EXPECT_EQ(stream.next({}), 0);
    EXPECT_EQ(stream.next({}), 5);
    EXPECT_EQ(readers,
              (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
}

TEST_F(ObservationTrackingStreamTest, TrackingEndsWithTheStream) {
    int reads = 0;
    {
        auto stream = observationTrackingStream(
            [&] {
                ++reads;
                return counter_.value();
            },
            counter_.registration());
        // Leaves a posted task behind when the stream ends. It holds the stream's state weakly, so
        // draining later reads nothing and the count stays at the constructor's 1.
        counter_.set(1);
        EXPECT_EQ(counter_.observerCount(), 1u);
    }
    EXPECT_EQ(counter_.observerCount(), 0u);

    queue_.drain();
    counter_.set(2);
    queue_.drain();
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace plintha
