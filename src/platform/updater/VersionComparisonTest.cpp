/*
 * Runs a table of version pairs through compareVersions and checks each pair in both directions,
 * so that an order that holds one way round but not the other fails too.
 */
#include "platform/updater/VersionComparison.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct VersionCase {
    const char* version;
    const char* other;
    int expected; // -1 older, 0 same, 1 newer
};

TEST(VersionComparisonTest, ComparesDigitRunsByValueAndLettersWithoutCase) {
    const VersionCase cases[] = {
        {"1.10", "1.9", 1},
        {"10", "9", 1},
        {"1.2B1", "1.2b1", 0},
        {"1.2.1", "1.2", 1},
        {"1.2b1", "1.2", 1},
        {"1.2", "1.2.0", -1},
        {"2.0B", "2.0b", 0},
        {"1.2.0", "1.2.0", 0},
        {"", "", 0},
        {"", "1", -1},
        {"a", "B", -1},
        {"01", "1", 0},
        {"123456789012345678901234567890", "123456789012345678901234567889", 1},
        {"2.10", "2.9", 1},
        {"1.0a", "1.0b", -1},
    };
    for (const auto& c : cases) {
        const auto order = compareVersions(c.version, c.other);
        // The ordering type has no numeric value of its own, so it is mapped to the -1, 0 and 1 of
        // the table.
        const int result = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(result, c.expected) << c.version << " vs " << c.other;
        // Swapping the arguments must flip the sign: 1.10 against 1.9 gives 1, the reverse -1, and
        // equal texts stay 0.
        const auto reverse = compareVersions(c.other, c.version);
        EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.expected) << c.other << " vs " << c.version;
    }
}

} // namespace
} // namespace platform
