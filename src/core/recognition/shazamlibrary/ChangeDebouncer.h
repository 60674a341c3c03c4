#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/Task.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvell {

// Turns each burst of schedule() calls into one call of `deliver`, `interval` after the last call
// of the burst, timed on `clock`. Deliveries run on the debouncer's own thread.
class ChangeDebouncer {
public:
    ChangeDebouncer(std::shared_ptr<platform::Clock> clock, platform::Clock::Duration interval,
                    std::function<void()> deliver);
    ~ChangeDebouncer();

    ChangeDebouncer(const ChangeDebouncer&) = delete;
    ChangeDebouncer& operator=(const ChangeDebouncer&) = delete;

    // Safe from any thread.
    void schedule();
    // Drops a delivery that is waiting; once this returns there is no further delivery.
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<platform::Clock> clock_;
    platform::Clock::Duration interval_;
    std::function<void()> deliver_;
    std::mutex mutex_;
    std::condition_variable_any scheduled_;
    std::optional<platform::Clock::Instant> deadline_;
    // Last, so that it ends before the members it uses.
    platform::Task task_;
};

} // namespace orvell
