#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Sorts `values`, all at most `largest`, using `scratch` as room; small bounds take fewer passes.
void radixSort(std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& scratch,
               std::uint32_t largest);

} // namespace platform
