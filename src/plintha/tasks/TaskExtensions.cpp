/*
 * Blocks the caller on the clock dependency and swallows only cancellation, so callers must check
 * their own token to notice it.
 */
#include "plintha/tasks/TaskExtensions.h"

#include "platform/concurrency/CancellationError.h"

namespace plintha {

void wait(double seconds, std::stop_token stop) {
    if (seconds <= 0) return;
    try {
        platform::dependency<platform::ClockKey>()->sleepFor(detail::seconds(seconds), std::move(stop));
    } catch (const platform::CancellationError&) {
    }
}

} // namespace plintha
