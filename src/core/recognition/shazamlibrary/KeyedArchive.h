#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvell {

// Decodes a keyed archive (the property-list form of Apple's NSKeyedArchiver, binary or XML)
// whose root object is an array of strings. Only array and string classes are accepted: anything
// else in the archive, bytes that are no such archive, and a root of another kind give nothing.
std::optional<std::vector<std::string>> unarchiveStringArray(std::span<const std::uint8_t> bytes);

} // namespace orvell
