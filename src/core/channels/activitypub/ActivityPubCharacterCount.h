#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// The length of a post as an ActivityPub server counts it against its limit: user-perceived
// characters, except that every link ("http://" or "https://", lower case, up to the next white
// space) counts 23 whatever its length.
std::size_t activityPubCharacterCount(std::string_view text);

// `text` when it is within `limit` by that count; else its longest beginning that ends at a word
// (before white space) and fits with "…" added, which it then ends with; nothing when not even
// the first word fits. A link is a word, so it is kept whole or left out.
std::optional<std::string> shortenedToCharacterLimit(std::string_view text, std::size_t limit);

} // namespace orvell
