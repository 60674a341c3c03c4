#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The number of bits in which `first[i]` and `second[i]` differ, summed over all of `first`;
// `second` holds at least as many items. Uses the processor's population count instruction where
// it has one, chosen when the program starts.
std::size_t countBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second);

} // namespace platform
