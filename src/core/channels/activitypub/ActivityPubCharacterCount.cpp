/*
 * Measures a post the way an ActivityPub server does and cuts it to a limit. Counting replaces
 * each link by a fixed length and counts graphemes elsewhere; shortening tries cuts at word ends
 * and measures each with that same count.
 */
#include "core/channels/activitypub/ActivityPubCharacterCount.h"

#include "plintha/strings/UnicodeText.h"

#include <unicode/regex.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvell {

namespace {

constexpr std::size_t linkLength = 23;
constexpr std::string_view ellipsis = "…";

bool isBlank(char character) {
    return std::string_view(" \t\n\r\f\v").find(character) != std::string_view::npos;
}

// Where words end: the byte offsets of the white space that follows a word.
std::vector<std::size_t> wordEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    // Offset 0 has no word before it, and a run of blanks yields only its first offset. The blanks
    // are ASCII, so a cut never splits a UTF-8 character.
    for (std::size_t index = 1; index < text.size(); ++index) {
        if (isBlank(text[index]) && !isBlank(text[index - 1])) ends.push_back(index);
    }
    return ends;
}

// A range of n characters has n + 1 boundaries, and an empty one has a single boundary.
std::size_t characters(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
    return plintha::graphemeBoundaries(icu::UnicodeString(text, start, end - start)).size() - 1;
}

} // namespace

std::size_t activityPubCharacterCount(std::string_view text) {
    const auto unicode = plintha::unicodeText(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher links(icu::UnicodeString(u"https?://[^\\p{White_Space}]+"), unicode, 0, status);
    std::size_t count = 0;
    std::int32_t counted = 0;
    while (U_SUCCESS(status) && links.find(status)) {
        const auto start = links.start(status);
        const auto end = links.end(status);
        if (U_FAILURE(status)) break;
        count += characters(unicode, counted, start) + linkLength;
        counted = end;
    }
    return count + characters(unicode, counted, unicode.length());
}

std::optional<std::string> shortenedToCharacterLimit(std::string_view text, std::size_t limit) {
    if (activityPubCharacterCount(text) <= limit) return std::string(text);
    const auto shortened = [text](std::size_t end) {
        return std::string(text.substr(0, end)) + std::string(ellipsis);
    };
    // A longer beginning never counts less, so the longest one that fits is found by halving.
    const auto ends = wordEnds(text);
    const auto fitting = std::partition_point(ends.begin(), ends.end(), [&](std::size_t end) {
        return activityPubCharacterCount(shortened(end)) <= limit;
    });
    // Also covers a text without any word end, such as one overlong word.
    if (fitting == ends.begin()) return std::nullopt;
    return shortened(*std::prev(fitting));
}

} // namespace orvell
