#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvell {

// A stretch of a rendered post, in bytes.
struct TextRange {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The links the post dialogs' previews colour: "http://" or "https://" and every character up to the
// next white space, punctuation included, left to right without overlap. A scheme followed
// directly by white space is no link. Nothing becomes clickable.
std::vector<TextRange> previewLinkRanges(std::string_view rendered);

} // namespace orvell
