#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Standard Base64 (RFC 4648, with padding, no line breaks).
std::string base64Encoded(std::span<const std::uint8_t> bytes);
std::string base64Encoded(std::string_view bytes);

// Nothing unless `text` is complete standard Base64: only the alphabet, padding only at the end,
// a length that is a multiple of four. No white space is skipped.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

} // namespace platform
