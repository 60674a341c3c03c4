#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace plintha {

// The bytes as text, or nothing when they are not well-formed UTF-8.
std::optional<std::string> toString(std::span<const std::uint8_t> bytes);

} // namespace plintha
