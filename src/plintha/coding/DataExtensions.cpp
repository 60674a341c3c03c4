/*
 * Decodes the bytes one code point at a time and copies them once all have passed.
 */
#include "plintha/coding/DataExtensions.h"

#include <unicode/utf8.h>

namespace plintha {

std::optional<std::string> toString(std::span<const std::uint8_t> bytes) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 codePoint;
        // Moves index past the sequence itself; an ill-formed one gives a negative code point.
        U8_NEXT(bytes.data(), index, length, codePoint);
        if (codePoint < 0) return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

} // namespace plintha
