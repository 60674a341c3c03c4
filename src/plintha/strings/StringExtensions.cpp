/*
 * Implements the text helpers by converting UTF-8 to ICU's UTF-16, working on offsets there and
 * converting back. Trimming, counting and cutting share graphemeBoundaries, whose list has one
 * more entry than there are characters, so character i lies between entries i and i + 1. The
 * regular expression helpers share matcher(), which gives null for a bad pattern, and each caller
 * turns that into "no match" or "text unchanged". toDate works on the raw bytes instead, at fixed
 * positions.
 */
#include "plintha/strings/StringExtensions.h"

#include "platform/foundation/Digest.h"
#include "plintha/strings/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <chrono>
#include <memory>

namespace plintha {

namespace {

// A character counts as white space only when all of its code points are, so a space that
// carries a combining mark stays.
bool isUWhiteSpace(UChar32 c) {
    return u_isUWhiteSpace(c);
}

// A tab or a space separator (general category Zs): white space that is no line break.
bool isBlankSpace(UChar32 c) {
    // Tab is a control character, not a space separator, so it needs its own test. U+2028 and
    // U+2029 have categories of their own and are left out.
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Steps by code point, so a surrogate pair is tested as one. An empty range gives true, which is
// what makes isBlank("") true.
bool consistsOf(bool (*isKind)(UChar32), const icu::UnicodeString& text, std::int32_t start,
                std::int32_t end) {
    for (auto index = start; index < end; index = text.moveIndex32(index, 1)) {
        if (!isKind(text.char32At(index))) return false;
    }
    return true;
}

bool isWhiteSpace(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
    return consistsOf(isUWhiteSpace, text, start, end);
}

// Moves first and last inward over whole characters, then copies what lies between. "\r\n x" has
// the boundaries 0, 2, 3, 4: first passes the line break and the space and stops at offset 3,
// leaving "x". Empty text has the single boundary 0, so both indexes are 0 and neither loop runs.
std::string trim(std::string_view text, bool start, bool end, bool (*isKind)(UChar32) = isUWhiteSpace) {
    const auto unicode = unicodeText(text);
    const auto boundaries = graphemeBoundaries(unicode);
    std::size_t first = 0;
    std::size_t last = boundaries.size() - 1;
    // The test first < last stops the scan when every character is blank; the loop for the end
    // then has nothing left to do.
    while (start && first < last && consistsOf(isKind, unicode, boundaries[first], boundaries[first + 1]))
        ++first;
    while (end && last > first && consistsOf(isKind, unicode, boundaries[last - 1], boundaries[last]))
        --last;
    return utf8Text(icu::UnicodeString(unicode, boundaries[first], boundaries[last] - boundaries[first]));
}

// The matcher refers to `text` without copying it, so the string must outlive the matcher; callers
// hold it in a local variable. Null means that the pattern did not compile.
std::unique_ptr<icu::RegexMatcher> matcher(std::string_view pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = std::make_unique<icu::RegexMatcher>(unicodeText(pattern), text, 0, status);
    if (U_FAILURE(status)) return nullptr;
    return result;
}

// `replacement` in ICU's replacement syntax, where "$n" is a group and a backslash quotes.
std::string replaceAll(std::string_view text, std::string_view pattern,
                       const icu::UnicodeString& replacement) {
    const auto unicode = unicodeText(text);
    const auto regex = matcher(pattern, unicode);
    if (!regex) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto result = regex->replaceAll(replacement, status);
    // A pattern that compiles can still fail while running, and this also leaves the text as it
    // was.
    if (U_FAILURE(status)) return std::string(text);
    return utf8Text(result);
}

// Reads exactly `count` ASCII digits. Signs, spaces and a text that ends too soon give nothing.
// With the counts of 2 and 4 used here the value cannot overflow.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t index = position; index < position + count; ++index) {
        if (text[index] < '0' || text[index] > '9') return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

bool hasAt(std::string_view text, std::size_t position, char expected) {
    return position < text.size() && text[position] == expected;
}

} // namespace

bool isBlank(std::string_view text) {
    const auto unicode = unicodeText(text);
    return isWhiteSpace(unicode, 0, unicode.length());
}

bool isPresent(std::string_view text) {
    return !isBlank(text);
}

std::string trimmed(std::string_view text) {
    return trim(text, true, true);
}

std::string trimmedStart(std::string_view text) {
    return trim(text, true, false);
}

std::string trimmedEnd(std::string_view text) {
    return trim(text, false, true);
}

std::string trimmedBlanks(std::string_view text) {
    return trim(text, true, true, isBlankSpace);
}

std::string lowercased(std::string_view text) {
    // The root locale keeps the result independent of the user's language: "I" becomes "i" even
    // where Turkish rules would give a dotless one.
    return utf8Text(unicodeText(text).toLower(icu::Locale::getRoot()));
}

std::string capitalizedFirstChar(std::string_view text) {
    const auto unicode = unicodeText(text);
    const auto boundaries = graphemeBoundaries(unicode);
    // Fewer than two boundaries means that the text is empty.
    if (boundaries.size() < 2) return std::string(text);
    icu::UnicodeString first(unicode, 0, boundaries[1]);
    // The upper-case form can be longer than the original ("ß" becomes "SS"), so the rest is taken
    // from `unicode` by its old offsets and not from `first`.
    first.toUpper(icu::Locale::getRoot());
    return utf8Text(first.append(unicode, boundaries[1], unicode.length() - boundaries[1]));
}

bool matchesRegex(std::string_view text, std::string_view pattern) {
    const auto unicode = unicodeText(text);
    const auto regex = matcher(pattern, unicode);
    return regex && regex->find();
}

std::string replacing(std::string_view text, std::string_view pattern, std::string_view replacement) {
    icu::UnicodeString literal;
    const auto unicode = unicodeText(replacement);
    // Quotes the two characters that ICU treats specially in a replacement: "$1" becomes "\$1" and
    // is inserted as "$1". Going unit by unit is enough, as neither character can be half of a
    // surrogate pair.
    for (std::int32_t index = 0; index < unicode.length(); ++index) {
        const auto unit = unicode.charAt(index);
        if (unit == u'\\' || unit == u'$') literal.append(u'\\');
        literal.append(unit);
    }
    return replaceAll(text, pattern, literal);
}

std::string escaped(std::string_view text, EscapableCharacter character) {
    // ICU receives two backslashes and then $1: a quoted backslash followed by group 1. Each raw
    // value must therefore capture its character in group 1.
    return replaceAll(text, rawValue(character), icu::UnicodeString(u"\\\\$1"));
}

std::size_t characterCount(std::string_view text) {
    return graphemeBoundaries(unicodeText(text)).size() - 1;
}

std::string prefixOfChars(std::string_view text, std::size_t maxChars) {
    const auto unicode = unicodeText(text);
    const auto boundaries = graphemeBoundaries(unicode);
    if (boundaries.size() - 1 <= maxChars) return std::string(text);
    return utf8Text(icu::UnicodeString(unicode, 0, boundaries[maxChars]));
}

std::string shortenToMaxChars(std::string_view text, std::size_t maxChars) {
    const auto unicode = unicodeText(text);
    const auto boundaries = graphemeBoundaries(unicode);
    const auto count = boundaries.size() - 1;
    // A text of exactly maxChars characters is shortened too: "0123456789" with 10 keeps 4 at each
    // end and becomes "0123…6789".
    if (count < maxChars) return std::string(text);
    // Without the test for 0, maxChars - 1 would wrap round to a huge unsigned number. Since twice
    // `kept` stays below any other maxChars, and so below `count`, head and tail cannot overlap.
    const auto kept = maxChars == 0 ? 0 : (maxChars - 1) / 2;
    const auto tailStart = boundaries[count - kept];
    icu::UnicodeString result(unicode, 0, boundaries[kept]);
    result.append(char16_t{0x2026});
    result.append(unicode, tailStart, unicode.length() - tailStart);
    return utf8Text(result);
}

bool toBool(std::string_view text) {
    return lowercased(text) == "true";
}

std::optional<platform::Date> toDate(std::string_view text) {
    using namespace std::chrono;
    // yyyy-MM-ddTHH:mm:ss.f...
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // All fields must be present before any is dereferenced, and the separators must stand at
    // their exact positions.
    if (!year || !month || !day || !hour || !minute || !second || !hasAt(text, 4, '-') ||
        !hasAt(text, 7, '-') || !hasAt(text, 10, 'T') || !hasAt(text, 13, ':') || !hasAt(text, 16, ':') ||
        !hasAt(text, 19, '.')) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // ok() knows the length of each month and leap years, so 30 February fails here. A leap second
    // written as 60 is refused as well.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    std::size_t position = 20;
    nanoseconds fraction{0};
    // The first digit counts for 100,000,000 ns and each later one for a tenth of that: ".25"
    // gives 200,000,000 + 50,000,000 ns, or 250 ms. After nine digits the scale is 0, so further
    // digits are accepted but add nothing.
    long long scale = 100'000'000;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        fraction += nanoseconds((text[position] - '0') * scale);
        scale /= 10;
    }
    // Still at 20 means that no digit followed the point.
    if (position == 20) return std::nullopt;

    minutes offset{0};
    if (hasAt(text, position, 'Z')) {
        position += 1;
    } else if (hasAt(text, position, '+') || hasAt(text, position, '-')) {
        const auto offsetHours = digits(text, position + 1, 2);
        const auto offsetMinutes = digits(text, position + 4, 2);
        if (!offsetHours || !offsetMinutes || !hasAt(text, position + 3, ':') || *offsetHours > 23 ||
            *offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = hours(*offsetHours) + minutes(*offsetMinutes);
        // `position` must still be at the sign here; it moves past the six characters of "+hh:mm"
        // only afterwards.
        if (text[position] == '-') offset = -offset;
        position += 6;
    } else {
        return std::nullopt;
    }
    if (position != text.size()) return std::nullopt;

    const auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
    // Local time minus offset gives UTC: 14:00 at +02:00 is 12:00, and 07:30 at -04:30 is 12:00
    // too.
    return time_point_cast<platform::Date::duration>(local - offset);
}

std::string sha256(std::string_view text) {
    return platform::sha256Hex(text);
}

std::string md5(std::string_view text) {
    return platform::md5Hex(text);
}

} // namespace plintha
