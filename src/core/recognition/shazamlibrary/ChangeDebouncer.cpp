/*
 * Runs one worker that waits for a deadline, sleeps until it and delivers if it has not moved
 * meanwhile. schedule() never delivers: it only sets the shared deadline_ under mutex_ and wakes
 * the worker.
 */
#include "core/recognition/shazamlibrary/ChangeDebouncer.h"

#include <utility>

namespace orvell {

ChangeDebouncer::ChangeDebouncer(std::shared_ptr<platform::Clock> clock, platform::Clock::Duration interval,
                                 std::function<void()> deliver)
    : clock_(std::move(clock)), interval_(interval), deliver_(std::move(deliver)),
      task_([this](std::stop_token stop) { run(std::move(stop)); }) {}

ChangeDebouncer::~ChangeDebouncer() {
    stop();
}

void ChangeDebouncer::schedule() {
    {
        std::lock_guard lock(mutex_);
        deadline_ = clock_->now() + interval_;
    }
    scheduled_.notify_one();
}

void ChangeDebouncer::stop() {
    task_.cancel();
    task_.join();
}

void ChangeDebouncer::run(std::stop_token stop) {
    for (;;) {
        platform::Clock::Instant deadline;
        {
            std::unique_lock lock(mutex_);
            // The wait gives false only when a stop is requested while no deadline is set.
            if (!scheduled_.wait(lock, stop, [this] { return deadline_.has_value(); })) return;
            deadline = *deadline_;
        }
        // With a 500 ms interval, calls at 0 and 200 ms leave the worker sleeping until 500; it
        // then finds 700 and sleeps again.
        clock_->sleepUntil(deadline, stop);
        {
            std::lock_guard lock(mutex_);
            // A call during the sleep moved the deadline on: the burst is not over yet.
            if (deadline_ != deadline) continue;
            // Cleared before delivering, so a schedule() during deliver_ starts a new burst and is
            // not lost.
            deadline_.reset();
        }
        // Called without the lock, so deliver_ may itself call schedule().
        deliver_();
    }
}

} // namespace orvell
