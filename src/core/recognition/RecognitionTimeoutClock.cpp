/*
 * Makes a new clock on each call, so code that must share one, as a test advancing it does, has to
 * keep the returned pointer.
 */
#include "core/recognition/RecognitionTimeoutClock.h"

#include "platform/concurrency/SystemClock.h"
#include "platform/concurrency/TestClock.h"

namespace orvell {

RecognitionTimeoutClockKey::Value RecognitionTimeoutClockKey::liveValue() {
    return std::make_shared<platform::SystemClock>();
}

RecognitionTimeoutClockKey::Value RecognitionTimeoutClockKey::testValue() {
    return std::make_shared<platform::TestClock>();
}

} // namespace orvell
