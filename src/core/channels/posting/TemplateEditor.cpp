/*
 * Finds the tokens of a post template that lack data and turns a template into finished text. The
 * two functions do not call each other: a caller that must not send incomplete text asks for the
 * unresolved ids first and renders only when there are none. That check reads the template alone,
 * so token text inside a placeholder's value is not reported, though render may replace it.
 * Rendering substitutes first and tidies afterwards, because empty values can leave surplus blanks
 * and line feeds.
 */
#include "core/channels/posting/TemplateEditor.h"

#include "plintha/strings/UnicodeText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <set>

namespace orvell {

namespace {

std::string token(const std::string& id) {
    return "{{" + id + "}}";
}

// The target must not be empty, or the search position would never advance; token() yields at
// least the four braces. The search runs over the original text, so a replacement that contains
// the target is not replaced again within the same call.
std::string replacingAll(const std::string& text, const std::string& target, std::string_view replacement) {
    std::string result;
    std::size_t from = 0;
    for (auto found = text.find(target); found != std::string::npos; found = text.find(target, from)) {
        result.append(text, from, found - from);
        result += replacement;
        from = found + target.size();
    }
    result.append(text, from);
    return result;
}

// Every run of at least `shortest` characters from `members` replaced by `replacement`.
std::string collapsingRuns(const std::string& text, std::string_view members, std::size_t shortest,
                           std::string_view replacement) {
    // Works on single bytes. That suits UTF-8 as long as `members` is ASCII, because the bytes of
    // a multi-byte character are all 0x80 or above and cannot match.
    std::string result;
    for (std::size_t index = 0; index < text.size();) {
        auto end = index;
        while (end < text.size() && members.find(text[end]) != std::string_view::npos)
            ++end;
        if (end - index >= shortest) {
            result += replacement;
            index = end;
        } else if (end > index) {
            // A run that is too short is copied unchanged: two line feeds stay two when `shortest`
            // is 3, and a lone tab stays a tab when it is 2.
            result.append(text, index, end - index);
            index = end;
        } else {
            result += text[index++];
        }
    }
    return result;
}

bool isHorizontalSpace(UChar32 character) {
    // The tab is a control character in Unicode and not a space separator, so it needs its own
    // test. Line feeds are control characters too and are therefore not trimmed.
    return character == '\t' || u_charType(character) == U_SPACE_SEPARATOR;
}

std::string trimmingHorizontalSpace(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    // Steps by whole code points, since a space such as U+2003 takes three bytes. `start` moves
    // only past characters known to be space.
    while (start < length) {
        auto next = start;
        UChar32 character = 0;
        U8_NEXT(bytes, next, length, character);
        if (!isHorizontalSpace(character)) break;
        start = next;
    }
    std::int32_t end = length;
    // The backward walk is bounded by `start`. Text made of space alone has start equal to length
    // by now, skips this loop and yields an empty string.
    while (end > start) {
        auto previous = end;
        UChar32 character = 0;
        U8_PREV(bytes, start, previous, character);
        if (!isHorizontalSpace(character)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

std::vector<std::string>
TemplateEditor::unresolvedPlaceholderIDs(std::string_view postTemplate,
                                         const std::vector<TemplateEditorPlaceholder>& placeholders) {
    std::set<std::string, std::less<>> resolved;
    for (const auto& placeholder : placeholders) {
        // Tests for the presence of a value, not its length: an empty title still counts as data.
        if (placeholder.value) resolved.insert(placeholder.id);
    }
    // Needs to be a named variable, because the matcher refers to its input without copying it and
    // must not outlive it.
    const auto text = plintha::unicodeText(postTemplate);
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher tokens(icu::UnicodeString(u"\\{\\{(\\w+)\\}\\}"), text, 0, status);
    std::vector<std::string> unresolved;
    while (U_SUCCESS(status) && tokens.find(status)) {
        // Group 1 is the word without its braces. In "{{{album}}}" the match starts at the second
        // brace, which gives "album".
        auto id = plintha::utf8Text(tokens.group(1, status));
        if (!resolved.contains(id)) unresolved.push_back(std::move(id));
    }
    return unresolved;
}

std::string TemplateEditor::render(std::string_view postTemplate,
                                   const std::vector<TemplateEditorPlaceholder>& placeholders) {
    std::string text(postTemplate);
    for (const auto& placeholder : placeholders)
        text = replacingAll(text, token(placeholder.id), placeholder.value.value_or(""));
    // An absent album turns "Heard  {{album}}  today" into four blanks in a row, which become one
    // here.
    text = collapsingRuns(text, " \t", 2, " ");
    // With no link the default template has two line feeds on each side of nothing, four in all,
    // which shrink to two. A blank between line feeds breaks the run.
    text = collapsingRuns(text, "\n", 3, "\n\n");
    return trimmingHorizontalSpace(text);
}

} // namespace orvell
