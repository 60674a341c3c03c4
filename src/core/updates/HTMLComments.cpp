/*
 * Removes HTML comments from Markdown so that the remaining text reads as if they had never been
 * there. The main loop finds an opening marker, joins neighbouring comments into one run, and lets
 * the text around the run decide how much white space goes with it. Escaped openings stay as text,
 * and an unclosed one ends the search with the rest kept. Positions are byte offsets into the
 * UTF-8 input.
 */
#include "core/updates/HTMLComments.h"

#include <algorithm>
#include <cstddef>

namespace orvell {
namespace {

constexpr std::string_view opening = "<!--";
constexpr std::string_view closing = "-->";
constexpr auto npos = std::string_view::npos;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool allBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlank);
}

// The length of the line break that starts at `position`, 0 when none does. Besides the ASCII
// breaks: U+0085, U+2028 and U+2029 in UTF-8; CR LF counts as one break.
std::size_t lineBreakAt(std::string_view text, std::size_t position) {
    const auto rest = text.substr(position);
    // Tested before the lone CR, which would otherwise match and leave the LF behind as an empty
    // line.
    if (rest.starts_with("\r\n")) return 2;
    if (!rest.empty() && (rest[0] == '\n' || rest[0] == '\v' || rest[0] == '\f' || rest[0] == '\r')) return 1;
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

// Where the line break ending just before `position` ends, if one does.
bool lineBreakEndsAt(std::string_view text, std::size_t position) {
    if (position == 0) return false;
    // Unsigned, because 0x85 and the other high bytes would compare as negative where char is
    // signed. They also occur inside other characters, so the bytes before them are checked as
    // well.
    const auto last = static_cast<unsigned char>(text[position - 1]);
    if (last == '\n' || last == '\v' || last == '\f' || last == '\r') return true;
    if (last == 0x85 && position >= 2 && static_cast<unsigned char>(text[position - 2]) == 0xC2) return true;
    return (last == 0xA8 || last == 0xA9) && position >= 3 && text.substr(position - 3, 2) == "\xE2\x80";
}

std::size_t lineStart(std::string_view text, std::size_t position) {
    while (position > 0 && !lineBreakEndsAt(text, position))
        --position;
    return position;
}

std::size_t lineEnd(std::string_view text, std::size_t position) {
    while (position < text.size() && lineBreakAt(text, position) == 0)
        ++position;
    return position;
}

bool isEscaped(std::string_view text, std::size_t marker) {
    std::size_t backslashes = 0;
    while (marker > backslashes && text[marker - backslashes - 1] == '\\')
        ++backslashes;
    // Backslashes pair up: one before the marker escapes it, while two are an escaped backslash
    // and leave the marker active.
    return backslashes % 2 == 1;
}

// The end of the comment opening at `start`, or npos when it is not closed.
std::size_t commentEnd(std::string_view text, std::size_t start) {
    // Starting behind the opening keeps its dashes from serving as the closing ones, so "<!-->" is
    // not a complete comment.
    const auto close = text.find(closing, start + opening.size());
    return close == npos ? npos : close + closing.size();
}

// Extends a comment over the comments that follow it with only blanks between.
std::size_t runEnd(std::string_view text, std::size_t end) {
    while (true) {
        auto next = end;
        while (next < text.size() && isBlank(text[next]))
            ++next;
        if (text.substr(next).starts_with(opening) && !isEscaped(text, next)) {
            // An unclosed follower is no comment; the run ends before it and before the blanks in
            // between.
            if (const auto further = commentEnd(text, next); further != npos) {
                end = further;
                continue;
            }
        }
        return end;
    }
}

struct Range {
    std::size_t start;
    std::size_t end;
};

// Chooses the bytes to remove for a run, given the rest of its line. In "a <!-- x --> b" the run
// is 2 to 12 and the range 1 to 12, which leaves "a b" with a single space.
Range rangeToRemove(std::string_view text, std::size_t runStart, std::size_t runEnd) {
    const auto start = lineStart(text, runStart);
    const auto end = lineEnd(text, runEnd);
    const auto prefix = text.substr(start, runStart - start);
    const auto suffix = text.substr(runEnd, end - runEnd);
    // Nothing else on the line, so the line goes with its break. In "# New\n<!-- draft -->\n-
    // fixes\n" the range is 6 to 21.
    if (allBlank(prefix) && allBlank(suffix)) return {start, end + lineBreakAt(text, end)};
    // Text follows on the line, so the blanks before the run stay: they are its indentation, which
    // has meaning in Markdown.
    if (allBlank(prefix)) return {runStart, runEnd};
    auto widened = runStart;
    while (widened > start && isBlank(text[widened - 1]))
        --widened;
    if (suffix.empty()) return {widened, runEnd};
    // In "a <!-- x -->b" the blank before the run is the one separator left, so it stays.
    if (!isBlank(suffix.front())) return {runStart, runEnd};
    if (allBlank(suffix)) return {widened, end};
    return {widened, runEnd};
}

} // namespace

std::string stripHTMLComments(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t copy = 0;
    std::size_t search = 0;
    while (true) {
        const auto marker = text.find(opening, search);
        if (marker == npos) break;
        if (isEscaped(text, marker)) {
            // Only the search moves on; the marker is copied later with the text around it.
            search = marker + opening.size();
            continue;
        }
        const auto end = commentEnd(text, marker);
        if (end == npos) break;
        const auto run = runEnd(text, end);
        const auto range = rangeToRemove(text, marker, run);
        if (copy < range.start) result.append(text.substr(copy, range.start - copy));
        copy = std::max(copy, range.end);
        // Continuing from the run's end misses nothing, as the range extends past it only over
        // blanks and a line break.
        search = run;
    }
    if (copy < text.size()) result.append(text.substr(copy));
    return result;
}

} // namespace orvell
