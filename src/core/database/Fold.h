#pragma once

#include "platform/database/Database.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvell {

// The text with letter case and diacritical marks removed, without any locale: "Crème Brûlée"
// and "CREME BRULEE" fold alike. White space and punctuation are kept. Bytes that are not valid
// UTF-8 become U+FFFD.
std::string fold(std::string_view text);

// The folded text of UTF-8 bytes; nullopt when they are not valid UTF-8.
std::optional<std::string> foldUTF8(std::span<const std::uint8_t> bytes);

// The SQL function "fold": deterministic, one argument. Text gives its folded form, a blob is
// read as UTF-8 and folded (NULL when it is not valid UTF-8), anything else gives NULL.
platform::DatabaseFunction foldFunction();

} // namespace orvell
