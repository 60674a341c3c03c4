#include "platform/matching/RadixSort.h"

#include <array>
#include <cstddef>

namespace platform {

// Least significant digit first.
void radixSort(std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& scratch,
               std::uint32_t largest) {
    constexpr int digitBits = 13;
    constexpr std::uint32_t digitMask = (1U << digitBits) - 1;
    scratch.resize(values.size());
    for (int shift = 0; shift < 32 && (largest >> shift) != 0; shift += digitBits) {
        std::array<std::uint32_t, digitMask + 2> ends{};
        for (const auto value : values)
            ++ends[((value >> shift) & digitMask) + 1];
        for (std::size_t digit = 1; digit < ends.size(); ++digit)
            ends[digit] += ends[digit - 1];
        for (const auto value : values)
            scratch[ends[(value >> shift) & digitMask]++] = value;
        values.swap(scratch);
    }
}

} // namespace platform
