/*
 * Measures a post and checks it against Bluesky's limits.
 */
#include "core/channels/bluesky/BlueskyPostLimits.h"

#include "plintha/strings/UnicodeText.h"

namespace orvell {

std::size_t graphemeCount(std::string_view text) {
    // n characters have n + 1 boundaries: a lone flag has two and counts as 1.
    return plintha::graphemeBoundaries(plintha::unicodeText(text)).size() - 1;
}

bool isWithinBlueskyPostLimits(std::string_view text) {
    const auto characters = graphemeCount(text);
    return characters >= 1 && characters <= blueskyMaxGraphemes && text.size() <= blueskyMaxBytes;
}

} // namespace orvell
