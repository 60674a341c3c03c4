/*
 * Counts fixed-length days back from the injected clock.
 */
#include "plintha/collections/IntExtensions.h"

#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"

#include <chrono>

namespace plintha {

platform::Date daysAgo(int days) {
    // Multiplying seconds, not ints, keeps large counts from overflowing: 30,000 days are
    // 2,592,000,000 seconds.
    return platform::dependency<platform::DateGeneratorKey>().now() - std::chrono::seconds(86'400) * days;
}

} // namespace plintha
