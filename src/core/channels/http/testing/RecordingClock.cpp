/*
 * Simulates waiting: a sleep only records its length and moves the stored time, under one mutex.
 */
#include "core/channels/http/testing/RecordingClock.h"

#include "platform/concurrency/CancellationError.h"

#include <algorithm>
#include <chrono>

namespace orvell {

platform::Clock::Instant RecordingClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void RecordingClock::sleepUntil(Instant deadline, std::stop_token stop) {
    // Checked first, so a cancelled sleep is neither recorded nor moves the time.
    if (stop.stop_requested()) throw platform::CancellationError();
    std::lock_guard lock(mutex_);
    sleeps_.push_back(std::max(Duration::zero(), deadline - now_));
    // Time never runs backwards: at 5 s, a deadline of 3 s records 0 and leaves 5 s.
    now_ = std::max(now_, deadline);
}

std::vector<platform::Clock::Duration> RecordingClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::vector<double> RecordingClock::sleepSeconds() const {
    std::vector<double> seconds;
    for (const auto sleep : sleeps())
        seconds.push_back(std::chrono::duration<double>(sleep).count());
    return seconds;
}

} // namespace orvell
