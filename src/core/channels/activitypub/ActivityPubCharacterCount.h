#pragma once

#include <cstddef>
#include <string_view>

namespace orvell {

// The length of a post as an ActivityPub server counts it against its limit: user-perceived
// characters, except that every link ("http://" or "https://", lower case, up to the next white
// space) counts 23 whatever its length.
std::size_t activityPubCharacterCount(std::string_view text);

} // namespace orvell
