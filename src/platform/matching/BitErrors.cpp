#include "platform/matching/BitErrors.h"

#include <bit>

namespace platform {

// The default x86-64 target has no POPCNT, and its library call costs a lookup several times over;
// a clone built for POPCNT is chosen at load time on processors that have it.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t
countBitErrors(std::span<const std::uint32_t> first, const std::uint32_t* second) {
    std::size_t errors = 0;
    for (std::size_t index = 0; index < first.size(); ++index)
        errors += static_cast<std::size_t>(std::popcount(first[index] ^ second[index]));
    return errors;
}

} // namespace platform
