/*
 * Runs both text parsers over accepted and refused forms, then reads an enumeration through the
 * templates that pass its raw value on to them.
 */
#include "plintha/appintents/AppIntentsHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace plintha {
namespace {

enum class Speed { half, normal, double_ };

// Lies in the same namespace as Speed, so the concepts and templates find it by argument-dependent
// lookup.
std::string_view rawValue(Speed speed) {
    switch (speed) {
    case Speed::half:
        return "0.5";
    case Speed::normal:
        return "1";
    case Speed::double_:
        return "+2";
    }
    return {};
}

static_assert(DoubleAppEnum<Speed> && IntAppEnum<Speed>);
// An int has no rawValue function, so the concept turns it away.
static_assert(!DoubleAppEnum<int>);

TEST(AppIntentsHelpersTest, DoubleValueReadsTheWholeTextInTheCLocale) {
    const std::pair<std::string, double> cases[] = {
        {"2.5", 2.5}, {"-0.25", -0.25}, {"+3", 3}, {"1e3", 1000}, {" 2.5", 0},
        {"2.5 ", 0},  {"2,5", 0},       {"", 0},   {"abc", 0},    {"2.5x", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(doubleValue(text), expected) << text;
}

TEST(AppIntentsHelpersTest, IntValueReadsASignedDecimalThatFits) {
    // The two longest accepted values are the exact limits of 64 bits. 12345678901234567890 lies
    // beyond the upper one and gives 0, not the nearest limit.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"-7", -7},
        {"+7", 7},
        {"42", 42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"7.0", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"+-7", 0},
        {" 7", 0},
        {"7 ", 0},
        {"12345678901234567890", 0},
        {"0x10", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(intValue(text), expected) << text;
}

TEST(AppIntentsHelpersTest, EnumerationsReadTheirRawValues) {
    EXPECT_EQ(doubleValue(Speed::half), 0.5);
    // The integer parser stops at the point in "0.5", so the result is 0 because the text is
    // refused, not because it is rounded.
    EXPECT_EQ(intValue(Speed::half), 0);
    EXPECT_EQ(intValue(Speed::normal), 1);
    EXPECT_EQ(intValue(Speed::double_), 2);
}

} // namespace
} // namespace plintha
