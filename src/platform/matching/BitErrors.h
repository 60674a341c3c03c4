#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The number of bits in which `first[i]` and `second[i]` differ, summed over all of `first`;
// `second` holds at least as many items. Uses the processor's population count instruction where
// it has one, chosen when the program starts.
std::size_t countBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second);

// The same with each differing bit counted by how well that bit tells a recording heard in a room
// from unrelated music, 1 to 3; an item's bits weigh `weightedBitsPerItem` in all.
std::size_t countWeightedBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second);
inline constexpr std::size_t weightedBitsPerItem = 62;

// The share of bits in which `first[i]` and `second[i]` would differ, over all of `first`, were the
// two unrelated audio with each bit set as often as it is in `first` and in `second`: for a bit set in
// a share p of `first` and q of `second`, p(1 - q) + (1 - p)q. Held chords and other steady passages
// leave most bits set or clear throughout, and then come that close without being the same audio.
// Weighted as countWeightedBitErrors where `weighted`, else each bit alike.
double unrelatedBitErrorRate(std::span<const std::uint32_t> first, const std::uint32_t* second,
                             bool weighted);

} // namespace platform
