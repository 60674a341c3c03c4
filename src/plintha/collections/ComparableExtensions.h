#pragma once

namespace plintha {

// `value` brought into the closed range [lower, upper]; lower must not exceed upper.
template <class T>
constexpr T clamped(const T& value, const T& lower, const T& upper) {
    if (value < lower) return lower;
    if (upper < value) return upper;
    return value;
}

} // namespace plintha
