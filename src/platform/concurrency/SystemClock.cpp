#include "platform/concurrency/SystemClock.h"

#include "platform/concurrency/CancellationError.h"

#include <condition_variable>
#include <mutex>

namespace platform {

Clock::Instant SystemClock::now() const {
    return std::chrono::steady_clock::now();
}

void SystemClock::sleepUntil(Instant deadline, std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Only a stop request ends the wait early; the predicate never holds otherwise.
    wakeUp.wait_until(lock, stop, deadline, [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
}

} // namespace platform
