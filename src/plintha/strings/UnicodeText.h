#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plintha {

// The bridge between the UTF-8 text the program passes around and ICU's UTF-16 strings; invalid
// UTF-8 becomes U+FFFD.
icu::UnicodeString unicodeText(std::string_view utf8);
std::string utf8Text(const icu::UnicodeString& text);

// Whether `bytes` is well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or
// code points above U+10FFFF.
bool isValidUTF8(std::string_view bytes);

// The offsets at which user-perceived characters (grapheme clusters) start, followed by the
// length of the text: an emoji with modifiers or a letter with combining marks is one character.
std::vector<std::int32_t> graphemeBoundaries(const icu::UnicodeString& text);

} // namespace plintha
