#pragma once

#include "platform/concurrency/Clock.h"

#include <memory>

namespace orvell {

// The clock on which a recognition attempt's time-out runs, apart from the clock of the loop's
// pauses so that tests drive the two independently. Live: the system clock. Test: a TestClock of
// its own that moves only when the test advances it.
struct RecognitionTimeoutClockKey {
    using Value = std::shared_ptr<platform::Clock>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
