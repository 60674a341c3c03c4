#pragma once

#include <cstddef>
#include <string_view>

namespace orvell {

inline constexpr std::size_t blueskyMaxGraphemes = 300;
inline constexpr std::size_t blueskyMaxBytes = 3000;

// User-perceived characters (extended grapheme clusters): a flag or an emoji joined with
// zero-width joiners is one.
std::size_t graphemeCount(std::string_view text);

// Whether Bluesky takes `text` as a post: 1 to 300 characters and at most 3000 UTF-8 bytes.
bool isWithinBlueskyPostLimits(std::string_view text);

} // namespace orvell
