#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Where observation callbacks run.
enum class ObservationDelivery {
    // Posted to MainQueue::shared(), in commit order.
    mainQueue,
    // On the committing thread right after the commit, while the database queue is still held:
    // the callback must not use the queue (hand the value on instead).
    immediate,
};

namespace detail {

// Runs an observation's callbacks where its delivery says, and never after cancel() returned.
class ObservationScheduler : public std::enable_shared_from_this<ObservationScheduler> {
public:
    explicit ObservationScheduler(ObservationDelivery delivery) : delivery_(delivery) {}

    void schedule(std::function<void()> job);
    // Waits for a callback running on another thread; may be called from inside a callback.
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    void runUnlessCancelled(const std::function<void()>& job);

    ObservationDelivery delivery_;
    std::atomic<bool> cancelled_ = false;
    std::recursive_mutex callbackMutex_;
};

} // namespace detail
} // namespace platform
