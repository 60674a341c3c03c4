#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

namespace plintha {

// The whole text as a number in the C locale: no blanks, no decimal comma; 0 when it does not read.
double doubleValue(std::string_view rawValue);
// The whole text as a decimal integer with an optional sign; 0 when it does not read or does not
// fit in 64 bits.
std::int64_t intValue(std::string_view rawValue);

// Enumerations offered to intents whose raw text values stand for numbers; the raw value comes
// from the enumeration's rawValue() function.
template <class E>
concept DoubleAppEnum = requires(E value) {
    { rawValue(value) } -> std::convertible_to<std::string_view>;
};

template <class E>
concept IntAppEnum = requires(E value) {
    { rawValue(value) } -> std::convertible_to<std::string_view>;
};

template <DoubleAppEnum E>
double doubleValue(E value) {
    return doubleValue(std::string_view(rawValue(value)));
}

template <IntAppEnum E>
std::int64_t intValue(E value) {
    return intValue(std::string_view(rawValue(value)));
}

} // namespace plintha
