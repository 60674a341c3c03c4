#pragma once

#include <chrono>
#include <stop_token>

namespace platform {

// Time as services and effects see it: live on the steady clock, in tests on a TestClock that the
// test advances, so no test waits for real time.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual Instant now() const = 0;

    // Returns once the clock reaches `deadline`. Throws CancellationError as soon as `stop` is
    // requested, also when it was requested before the call. Loops that keep a rhythm sleep until
    // absolute deadlines, so time that passes between two sleeps is not lost.
    virtual void sleepUntil(Instant deadline, std::stop_token stop) = 0;

    // Returns once `duration` has passed; cancelled like sleepUntil.
    void sleepFor(Duration duration, std::stop_token stop) { sleepUntil(now() + duration, stop); }
};

} // namespace platform
