/*
 * Finds the links in a rendered post in a single pass from left to right, working in bytes.
 */
#include "core/features/manualpost/PostPreview.h"

namespace orvell {

namespace {

// Compares ASCII only. No byte of a multi-byte UTF-8 character matches, so emoji inside a link
// don't cut it short.
bool isWhiteSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

} // namespace

std::vector<TextRange> previewLinkRanges(std::string_view rendered) {
    std::vector<TextRange> links;
    std::size_t position = 0;
    while (position < rendered.size()) {
        const auto http = rendered.find("http", position);
        if (http == std::string_view::npos) break;
        auto scheme = rendered.substr(http);
        std::size_t schemeLength = 0;
        if (scheme.starts_with("https://")) {
            schemeLength = 8;
        } else if (scheme.starts_with("http://")) {
            schemeLength = 7;
        }
        auto end = http + schemeLength;
        while (schemeLength != 0 && end < rendered.size() && !isWhiteSpace(rendered[end]))
            ++end;
        if (schemeLength == 0 || end == http + schemeLength) {
            position = http + 4;
            continue;
        }
        links.push_back({http, end - http});
        position = end;
    }
    return links;
}

} // namespace orvell
