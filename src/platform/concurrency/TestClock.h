#pragma once

#include "platform/concurrency/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

// A clock that moves only when the test advances it. Sleepers block their own thread until an
// advance reaches their deadline, so background work runs step by step under the test's control.
class TestClock final : public Clock {
public:
    // The instant a TestClock starts at unless told otherwise.
    static constexpr Instant defaultStart = Instant{std::chrono::hours(24)};

    explicit TestClock(Instant start = defaultStart);

    Instant now() const override;

    // A deadline that is not in the future returns at once (after the stop check).
    void sleepUntil(Instant deadline, std::stop_token stop) override;

    // Moves time forward by `duration`. Sleepers whose deadline falls within it are woken one at a
    // time in deadline order (equal deadlines in the order they went to sleep), with now() set to
    // each deadline in turn; each woken sleeper has left sleepUntil before the next one is woken.
    // What a woken thread does afterwards runs alongside the rest of the advance; a test that needs
    // it finished waits for it (waitForSleepers when it sleeps again, or joins its task).
    void advance(Duration duration);

    // Number of threads currently blocked in sleepUntil.
    std::size_t sleeperCount() const;

    // Blocks until at least `count` threads sleep on this clock. Gives up after the real-time
    // `guard`, reports an issue and returns false.
    bool waitForSleepers(std::size_t count, std::chrono::milliseconds guard = std::chrono::seconds(10));

private:
    using SleeperKey = std::pair<Instant, std::uint64_t>;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    Instant now_;
    std::uint64_t nextSequence_ = 0;
    // Keyed by (deadline, arrival); the value says whether advance has released the sleeper.
    std::map<SleeperKey, bool> sleepers_;
};

} // namespace platform
