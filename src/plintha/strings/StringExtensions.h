#pragma once

#include "platform/foundation/Date.h"
#include "plintha/strings/EscapableCharacter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text helpers over UTF-8. "Character" means a user-perceived character (grapheme cluster) and
// "white space" the Unicode White_Space property, line breaks included.
namespace plintha {

// Empty once trimmed of white space at both ends.
bool isBlank(std::string_view text);
bool isPresent(std::string_view text);

std::string trimmed(std::string_view text);
std::string trimmedStart(std::string_view text);
std::string trimmedEnd(std::string_view text);
// Trimmed of tabs and space separators (U+0020, U+00A0, U+3000 and the like) only: line breaks at
// either end stay, for rules that must see them.
std::string trimmedBlanks(std::string_view text);

// Full Unicode case mappings, the same in every locale.
std::string lowercased(std::string_view text);
std::string capitalizedFirstChar(std::string_view text);

// True when `pattern` (ICU syntax) matches anywhere in the text; a pattern that does not compile
// matches nothing.
bool matchesRegex(std::string_view text, std::string_view pattern);
// Every match of `pattern` replaced by `replacement`, inserted literally ("$1" stays "$1"); a
// pattern that does not compile leaves the text as it is.
std::string replacing(std::string_view text, std::string_view pattern, std::string_view replacement);
// A backslash put before every occurrence of `character`.
std::string escaped(std::string_view text, EscapableCharacter character);

// The number of characters, as a log line gives the length of a credential it must not show.
std::size_t characterCount(std::string_view text);

// The first `maxChars` characters of the text, all of it when it has no more.
std::string prefixOfChars(std::string_view text, std::size_t maxChars);

// The text itself while it has fewer than `maxChars` characters; otherwise its first and last
// (maxChars - 1) / 2 characters around "…". Never cuts inside a character.
std::string shortenToMaxChars(std::string_view text, std::size_t maxChars);

// True exactly when the text in lower case is "true".
bool toBool(std::string_view text);
// An RFC 3339 internet timestamp with fractional seconds ("2024-03-01T12:00:00.250Z",
// "2024-03-01T14:00:00.25+02:00"); anything else, a timestamp without fractional seconds
// included, gives nothing.
std::optional<platform::Date> toDate(std::string_view text);

// The SHA-256 digest of the UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string sha256(std::string_view text);
// The MD5 digest of the UTF-8 bytes as 32 lower-case hexadecimal digits, for peers whose protocol
// requires it; never for anything of our own.
std::string md5(std::string_view text);

} // namespace plintha
