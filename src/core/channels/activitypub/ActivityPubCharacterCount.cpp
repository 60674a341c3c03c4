#include "core/channels/activitypub/ActivityPubCharacterCount.h"

#include "plintha/strings/UnicodeText.h"

#include <unicode/regex.h>

#include <cstdint>

namespace orvell {

namespace {

constexpr std::size_t linkLength = 23;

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

} // namespace orvell
