/*
 * Finds mentions, links and tags with ICU regular expressions and reports where they lie in the
 * UTF-8 text. IndexedText converts the text to UTF-16 for matching and maps each match back to
 * byte offsets. addMentions, addLinks and addTags each scan it on their own, apply the checks the
 * patterns leave out and append to the caller's list. firstLinkURL reuses addLinks, so a card's
 * link and a post's link facet agree.
 */
#include "core/channels/bluesky/RichTextFacets.h"

#include "plintha/strings/UnicodeText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace orvell {

namespace {

constexpr std::int32_t longestTag = 64;

// A pattern that does not compile is a programming error, hence logic_error. Each caller keeps the
// result in a function-local static, so a pattern is compiled once, on first use.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern, std::uint32_t flags = 0) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error(std::string("bad facet pattern: ") + u_errorName(status));
    return compiled;
}

const icu::RegexPattern& mentionPattern() {
    // Group 3 is the handle without "@". The closing \b backs off a final full stop:
    // "@alice.test." gives "alice.test".
    static const auto pattern = compile(R"((^|\s|\()(@)([a-zA-Z0-9.-]+)(\b))");
    return *pattern;
}

const icu::RegexPattern& linkPattern() {
    // Group 2 is the whole address. Group 3 takes part when it has a scheme; otherwise "domain"
    // holds the host of a bare address such as "example.com/a".
    static const auto pattern =
        compile(R"((^|\s|\()((https?://\S+)|((?<domain>[a-z][a-z0-9]*(\.[a-z0-9]+)+)\S*)))",
                UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE);
    return *pattern;
}

// An e-mail address, which a link detector finds as a mail link.
const icu::RegexPattern& mailPattern() {
    static const auto pattern =
        compile(R"([a-z0-9._%+-]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,})", UREGEX_CASE_INSENSITIVE);
    return *pattern;
}

const icu::RegexPattern& tagPattern() {
    // Group 2, the tag without its hash, needs at least one character that is neither digit nor
    // punctuation. It is optional, so "#2024" still matches, with the group unset.
    static const auto pattern = compile(
        R"((^|\s)[#\x{FF03}]((?!\x{FE0F})[^\s\x{00AD}\x{2060}\x{200A}\x{200B}\x{200C}\x{200D}\x{20E2}]*)"
        R"([^\d\s\p{P}\x{00AD}\x{2060}\x{200A}\x{200B}\x{200C}\x{200D}\x{20E2}]+)"
        R"([^\s\x{00AD}\x{2060}\x{200A}\x{200B}\x{200C}\x{200D}\x{20E2}]*)?)",
        UREGEX_MULTILINE);
    return *pattern;
}

// Whether the last dot-separated label looks like a top-level domain: two or more letters.
bool hasDomainShape(std::string_view name) {
    // "everyone" has no dot and "a.b" too short an ending; both are refused.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto topLevel = name.substr(dot + 1);
    return topLevel.size() >= 2 && std::ranges::all_of(topLevel, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// The text as UTF-16, as the patterns see it, with the UTF-8 offset of every UTF-16 index.
class IndexedText {
public:
    explicit IndexedText(std::string_view utf8) : text_(plintha::unicodeText(utf8)) {
        byteOffsets_.reserve(static_cast<std::size_t>(text_.length()) + 1);
        std::size_t bytes = 0;
        for (std::int32_t index = 0; index < text_.length(); ++index) {
            byteOffsets_.push_back(bytes);
            const auto unit = text_.charAt(index);
            // The second half of a surrogate pair adds no bytes, as its first half has counted all
            // four: in "🎵 " the indices 0 to 3 map to 0, 4, 4 and 5.
            if (U16_IS_TRAIL(unit) && index > 0 && U16_IS_LEAD(text_.charAt(index - 1))) continue;
            const UChar32 codePoint = text_.char32At(index);
            bytes += static_cast<std::size_t>(U8_LENGTH(codePoint));
        }
        byteOffsets_.push_back(bytes);
    }

    const icu::UnicodeString& text() const { return text_; }
    std::size_t byteOffset(std::int32_t index) const { return byteOffsets_[static_cast<std::size_t>(index)]; }
    std::string slice(std::int32_t start, std::int32_t end) const {
        return plintha::utf8Text(icu::UnicodeString(text_, start, end - start));
    }

private:
    icu::UnicodeString text_;
    std::vector<std::size_t> byteOffsets_;
};

// The matcher refers to the text and the pattern without copying them, so both must outlive it.
// The patterns are statics and the callers hold the IndexedText.
std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> found(pattern.matcher(text, status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("facet matcher: ") + u_errorName(status));
    return found;
}

struct Group {
    std::int32_t start;
    std::int32_t end;
};

std::optional<Group> group(icu::RegexMatcher& match, std::int32_t number) {
    UErrorCode status = U_ZERO_ERROR;
    const auto start = match.start(number, status);
    const auto end = match.end(number, status);
    // ICU gives -1 for a group that took no part in the match.
    if (U_FAILURE(status) || start < 0) return std::nullopt;
    return Group{start, end};
}

std::optional<Group> namedGroup(icu::RegexMatcher& match, const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const auto number = match.pattern().groupNumberFromName(name, -1, status);
    if (U_FAILURE(status)) return std::nullopt;
    return group(match, number);
}

void addMentions(const IndexedText& text, std::vector<RichTextFacet>& facets) {
    const auto match = matcher(mentionPattern(), text.text());
    UErrorCode status = U_ZERO_ERROR;
    while (match->find(status) && U_SUCCESS(status)) {
        const auto handle = group(*match, 3);
        if (!handle) continue;
        auto name = text.slice(handle->start, handle->end);
        if (!hasDomainShape(name)) continue;
        // Group 3 starts after the "@", which is one UTF-16 unit, so one step back takes it into
        // the range.
        facets.push_back({.byteStart = text.byteOffset(handle->start - 1),
                          .byteEnd = text.byteOffset(handle->end),
                          .feature = RichTextMention{std::move(name)}});
    }
}

bool endsWithAny(const std::string& text, std::string_view characters) {
    return !text.empty() && characters.find(text.back()) != std::string_view::npos;
}

void addLinks(const IndexedText& text, std::vector<RichTextFacet>& facets) {
    const auto match = matcher(linkPattern(), text.text());
    UErrorCode status = U_ZERO_ERROR;
    while (match->find(status) && U_SUCCESS(status)) {
        // Both alternatives of the pattern sit inside group 2, so it is set in each match.
        auto range = *group(*match, 2);
        auto uri = text.slice(range.start, range.end);
        if (!group(*match, 3)) {
            const auto domain = namedGroup(*match, "domain");
            if (!domain || !hasDomainShape(text.slice(domain->start, domain->end))) continue;
            uri = "https://" + uri;
        }
        if (endsWithAny(uri, ".,;:!?")) {
            uri.pop_back();
            --range.end;
        }
        if (endsWithAny(uri, ")") && uri.find('(') == std::string::npos) {
            uri.pop_back();
            --range.end;
        }
        facets.push_back({.byteStart = text.byteOffset(range.start),
                          .byteEnd = text.byteOffset(range.end),
                          .feature = RichTextLink{std::move(uri)}});
    }
}

bool isPunctuation(UChar32 codePoint) {
    return (U_GET_GC_MASK(codePoint) & U_GC_P_MASK) != 0;
}

void addTags(const IndexedText& text, std::vector<RichTextFacet>& facets) {
    const auto match = matcher(tagPattern(), text.text());
    UErrorCode status = U_ZERO_ERROR;
    while (match->find(status) && U_SUCCESS(status)) {
        const auto leading = group(*match, 1);
        const auto body = group(*match, 2);
        if (!leading || !body) continue;
        auto end = body->end;
        // Steps back by whole code points, so a surrogate pair is not cut in half.
        while (end > body->start && isPunctuation(text.text().char32At(end - 1))) {
            end = text.text().moveIndex32(end, -1);
        }
        const auto length = end - body->start;
        if (length == 0 || length > longestTag) continue;
        // The range takes in the hash, right after group 1; the tag text does not.
        facets.push_back({.byteStart = text.byteOffset(leading->end),
                          .byteEnd = text.byteOffset(end),
                          .feature = RichTextTag{text.slice(body->start, end)}});
    }
}

} // namespace

std::vector<RichTextFacet> detectFacets(std::string_view text) {
    const IndexedText indexed(text);
    std::vector<RichTextFacet> facets;
    addMentions(indexed, facets);
    addLinks(indexed, facets);
    addTags(indexed, facets);
    return facets;
}

// Only the first link counts: a mail address before the first web link means no web link at all.
std::optional<std::string> firstLinkURL(std::string_view text) {
    const IndexedText indexed(text);
    std::vector<RichTextFacet> links;
    addLinks(indexed, links);
    if (links.empty()) return std::nullopt;
    const auto mail = matcher(mailPattern(), indexed.text());
    UErrorCode status = U_ZERO_ERROR;
    if (mail->find(status) && U_SUCCESS(status)) {
        const auto mailStart = indexed.byteOffset(mail->start(status));
        if (U_SUCCESS(status) && mailStart < links.front().byteStart) return std::nullopt;
    }
    // addLinks appends links alone, so get() finds the right alternative.
    return std::get<RichTextLink>(links.front().feature).uri;
}

} // namespace orvell
