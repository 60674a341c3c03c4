/*
 * Builds a new clock on each call; readers share one because DependencyValues caches the default
 * until it is reset.
 */
#include "platform/dependencies/ClockKey.h"

#include "platform/concurrency/SystemClock.h"
#include "platform/concurrency/TestClock.h"

namespace platform {

ClockKey::Value ClockKey::liveValue() {
    return std::make_shared<SystemClock>();
}

ClockKey::Value ClockKey::testValue() {
    return std::make_shared<TestClock>();
}

} // namespace platform
