#pragma once

#include "platform/concurrency/Clock.h"

#include <mutex>
#include <vector>

namespace orvell {

// A clock whose sleeps return at once and are recorded, so tests of retrying clients see every
// wait without spending it. now() moves to each deadline.
class RecordingClock final : public platform::Clock {
public:
    Instant now() const override;
    // Throws CancellationError when `stop` is requested, like every clock.
    void sleepUntil(Instant deadline, std::stop_token stop) override;

    // How long each sleep lasted; a deadline already passed lasted nothing.
    std::vector<Duration> sleeps() const;
    // The sleeps in seconds.
    std::vector<double> sleepSeconds() const;

private:
    mutable std::mutex mutex_;
    Instant now_{};
    std::vector<Duration> sleeps_;
};

} // namespace orvell
