/*
 * Reads the clock through the dependency system, so a date generator that is overridden there also
 * sets this time.
 */
#include "core/persistence/StoredNow.h"

#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"

#include <chrono>

namespace orvell {

platform::Date storedNow() {
    // Rounds down, never to the nearest: 10.0019 s gives 10.001 s.
    return std::chrono::floor<std::chrono::milliseconds>(
        platform::dependency<platform::DateGeneratorKey>().now());
}

} // namespace orvell
