#pragma once

#include "platform/concurrency/Clock.h"

#include <memory>

namespace platform {

// The clock services sleep and measure on. Live: a SystemClock. Test: a TestClock, fresh for each
// test; a test reaches it with std::dynamic_pointer_cast<TestClock>(dependency<ClockKey>()) or,
// more plainly, sets its own.
struct ClockKey {
    using Value = std::shared_ptr<Clock>;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
