#pragma once

#include "platform/concurrency/Clock.h"

namespace platform {

// The live clock on std::chrono::steady_clock; a stop request ends a sleep at once.
class SystemClock final : public Clock {
public:
    Instant now() const override;
    void sleepUntil(Instant deadline, std::stop_token stop) override;
};

} // namespace platform
