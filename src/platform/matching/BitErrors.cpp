#include "platform/matching/BitErrors.h"

#include <array>
#include <bit>
#include <cstring>
#include <numeric>

namespace platform {

namespace {

// Measured on recorded orchestral music and generated songs in two rooms, with and without noise,
// against the closest alignments of unrelated music: a bit of weight 3 flips half as often again in
// unrelated music as in the recording heard in the room; a bit of weight 1 (the last six, mostly)
// flips about as often in both, as a reverberant room smears what it compares.
constexpr std::array<std::size_t, 32> bitWeights = {2, 3, 1, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 1, 2,
                                                    2, 3, 2, 1, 1, 2, 2, 3, 2, 3, 1, 1, 1, 1, 1, 1};
static_assert(std::accumulate(bitWeights.begin(), bitWeights.end(), std::size_t{0}) == weightedBitsPerItem);

// A weight of 1 to 3 is the sum of the bit's membership in the mask of ones and that of twos.
// Both halves of a mask weigh a pair of items.
constexpr std::uint64_t bitsWeighing(std::size_t part) {
    std::uint64_t mask = 0;
    for (std::size_t bit = 0; bit < bitWeights.size(); ++bit)
        if ((bitWeights[bit] & part) != 0)
            mask |= (std::uint64_t{1} << bit) | (std::uint64_t{1} << (bit + 32));
    return mask;
}
constexpr std::uint64_t onesMask = bitsWeighing(1);
constexpr std::uint64_t twosMask = bitsWeighing(2);

// Two items are compared per 64-bit word, which halves the population counts of a comparison. A bit
// in `ones` counts once, in `twos` twice. Inlined into each clone below, so that it counts with the
// clone's instructions.
[[gnu::always_inline]] inline std::size_t countByWords(std::span<const std::uint32_t> first,
                                                       const std::uint32_t* second, std::uint64_t ones,
                                                       std::uint64_t twos) {
    const auto count = [&](std::uint64_t differing) {
        return static_cast<std::size_t>(std::popcount(differing & ones)) +
               2 * static_cast<std::size_t>(std::popcount(differing & twos));
    };
    std::size_t errors = 0;
    std::size_t index = 0;
    for (; index + 2 <= first.size(); index += 2) {
        std::uint64_t firstPair = 0;
        std::uint64_t secondPair = 0;
        std::memcpy(&firstPair, first.data() + index, sizeof firstPair);
        std::memcpy(&secondPair, second + index, sizeof secondPair);
        errors += count(firstPair ^ secondPair);
    }
    if (index < first.size()) errors += count(std::uint64_t{first[index] ^ second[index]});
    return errors;
}

// How many of `items` have each bit set.
std::array<std::size_t, 32> onesPerBit(std::span<const std::uint32_t> items) {
    std::array<std::size_t, 32> ones{};
    for (const auto item : items)
        for (std::size_t bit = 0; bit < ones.size(); ++bit)
            ones[bit] += (item >> bit) & 1U;
    return ones;
}

} // namespace

// The default x86-64 target has no POPCNT, and its library call costs a lookup several times over;
// a clone built for POPCNT is chosen at load time on processors that have it.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t
countBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second) {
    return countByWords(first, second, ~std::uint64_t{0}, 0);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t
countWeightedBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second) {
    return countByWords(first, second, onesMask, twosMask);
}

double unrelatedBitErrorRate(std::span<const std::uint32_t> first, const std::uint32_t* second,
                             bool weighted) {
    if (first.empty()) return 0;
    const auto firstOnes = onesPerBit(first);
    const auto secondOnes = onesPerBit({second, first.size()});
    const auto count = static_cast<double>(first.size());
    double differing = 0;
    double bits = 0;
    for (std::size_t bit = 0; bit < bitWeights.size(); ++bit) {
        const double inFirst = static_cast<double>(firstOnes[bit]) / count;
        const double inSecond = static_cast<double>(secondOnes[bit]) / count;
        const double weight = weighted ? static_cast<double>(bitWeights[bit]) : 1.0;
        differing += weight * (inFirst * (1 - inSecond) + (1 - inFirst) * inSecond);
        bits += weight;
    }
    return differing / bits;
}

} // namespace platform
