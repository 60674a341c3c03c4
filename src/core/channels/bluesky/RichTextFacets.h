#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvell {

// "@handle" in a post; the post names the account by its DID, looked up when the post is made.
struct RichTextMention {
    std::string handle;
    friend bool operator==(const RichTextMention&, const RichTextMention&) = default;
};
// A web address, with "https://" put in front of a bare domain.
struct RichTextLink {
    std::string uri;
    friend bool operator==(const RichTextLink&, const RichTextLink&) = default;
};
// "#tag", without the "#".
struct RichTextTag {
    std::string tag;
    friend bool operator==(const RichTextTag&, const RichTextTag&) = default;
};

// A stretch of a post's text that Bluesky shows as a mention, link or tag. Offsets count UTF-8
// bytes of the text, end exclusive, as the record stores them.
struct RichTextFacet {
    std::size_t byteStart = 0;
    std::size_t byteEnd = 0;
    std::variant<RichTextMention, RichTextLink, RichTextTag> feature;
    friend bool operator==(const RichTextFacet&, const RichTextFacet&) = default;
};

// The mentions, then the links, then the tags of `text`, each in text order, found by the rules
// the Bluesky app uses so that a post looks the same wherever it was written: a mention or link
// starts the text or follows white space or "(", a handle or bare domain ends in a top-level
// domain of letters, a link loses one trailing ".,;:!?" and an unbalanced ")", a tag follows the
// start or white space, is not all digits, loses trailing punctuation and has at most 64 UTF-16
// units.
std::vector<RichTextFacet> detectFacets(std::string_view text);

// The address of the first link of `text`, in text order: the link a post's card shows.
std::optional<std::string> firstLinkURL(std::string_view text);

} // namespace orvell
