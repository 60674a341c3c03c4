/*
 * Cuts a text at grapheme boundaries, so that masking never splits an emoji or accented letter.
 */
#include "core/services/DiagnosticsMasking.h"

#include "plintha/strings/UnicodeText.h"

namespace orvell {

std::string masked(std::string_view value) {
    constexpr std::size_t shownAtEachEnd = 3;
    constexpr std::size_t longestFullyHidden = 8;
    const auto text = plintha::unicodeText(value);
    const auto boundaries = plintha::graphemeBoundaries(text);
    // The boundaries include both ends, so 9 characters give 10 offsets; the last index is the end
    // of the text.
    const auto characters = boundaries.size() - 1;
    // At 9 characters the ends show 6 and hide 3.
    if (characters <= longestFullyHidden) return "*****";
    const auto head = text.tempSubStringBetween(0, boundaries[shownAtEachEnd]);
    const auto tail =
        text.tempSubStringBetween(boundaries[characters - shownAtEachEnd], boundaries[characters]);
    return plintha::utf8Text(head) + "*****" + plintha::utf8Text(tail);
}

} // namespace orvell
