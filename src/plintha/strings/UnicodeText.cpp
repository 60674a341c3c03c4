/*
 * Converts between UTF-8 and ICU strings, checks UTF-8 and finds character boundaries. Conversion
 * replaces malformed input without reporting it, so a caller that must refuse such input has to
 * ask isValidUTF8 first.
 */
#include "plintha/strings/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace plintha {

icu::UnicodeString unicodeText(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string utf8Text(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool isValidUTF8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int64_t>(bytes.size());
    for (std::int64_t offset = 0; offset < length;) {
        UChar32 character = 0;
        // Advances `offset` past the sequence it reads and sets a negative character when that is
        // malformed or cut off by the end.
        U8_NEXT(data, offset, length, character);
        if (character < 0) return false;
    }
    return true;
}

std::vector<std::int32_t> graphemeBoundaries(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU character breaks: ") + u_errorName(status));
    characters->setText(text);
    std::vector<std::int32_t> boundaries;
    // Offset 0 comes first even for empty text, so the list is never empty and callers may
    // subtract 1 from its size.
    for (auto boundary = characters->first(); boundary != icu::BreakIterator::DONE;
         boundary = characters->next()) {
        boundaries.push_back(boundary);
    }
    return boundaries;
}

} // namespace plintha
