/*
 * Checks radixSort against std::sort on seeded random values, for vectors from empty to 70,000
 * entries, with each test parameter serving as both the largest value drawn and the bound passed
 * in.
 */
#include "platform/matching/RadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace platform {
namespace {

// Bounds that take one pass, one pass of a full digit, two uneven passes, two full ones and three.
class RadixSortTest : public testing::TestWithParam<std::uint32_t> {};

TEST_P(RadixSortTest, SortsLikeTheStandardSort) {
    const auto largest = GetParam();
    std::mt19937 random(largest);
    std::uniform_int_distribution<std::uint32_t> value(0, largest);
    for (const std::size_t count : {0U, 1U, 2U, 1000U, 70'000U}) {
        std::vector<std::uint32_t> values(count);
        for (auto& entry : values)
            entry = value(random);
        // Random draws may miss the bound; planting it makes sure that its highest digit occurs in
        // the data.
        if (count > 2) values[count / 2] = largest;
        auto expected = values;
        std::sort(expected.begin(), expected.end());
        std::vector<std::uint32_t> scratch;
        radixSort(values, scratch, largest);
        EXPECT_EQ(values, expected) << count << " values up to " << largest;
    }
}

// 16,383 >> 14 is 0 but 16,384 >> 14 is 1, so these neighbours sit either side of the second pass.
INSTANTIATE_TEST_SUITE_P(Bounds, RadixSortTest,
                         testing::Values(0U, 1U, 300U, (1U << 14) - 1, 1U << 14, 65'536U, (1U << 28) - 5,
                                         std::numeric_limits<std::uint32_t>::max()));

} // namespace
} // namespace platform
