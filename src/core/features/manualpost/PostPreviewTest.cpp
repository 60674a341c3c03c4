/*
 * Runs previewLinkRanges over sample posts and compares the links it finds.
 */
#include "core/features/manualpost/PostPreview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(PostPreviewTest, LinksRunFromTheSchemeToTheNextWhiteSpace) {
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    const std::vector<Case> cases{
        {"no link here", {}},
        {"see https://a.example/x).", {"https://a.example/x)."}},
        {"http://a.example and https://b.example\nnext", {"http://a.example", "https://b.example"}},
        {"https:// alone", {}},
        {"httpx://a.example https://", {}},
        {"🎵 https://music.apple.com/x?i=1", {"https://music.apple.com/x?i=1"}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.text);
        std::vector<std::string> links;
        // Cutting the text by each range checks offset and length together. They count bytes:
        // after the 4-byte note and a space, the last case's link starts at offset 5.
        for (const auto& range : previewLinkRanges(step.text))
            links.push_back(step.text.substr(range.offset, range.length));
        EXPECT_EQ(links, step.links);
    }
}

} // namespace
} // namespace orvell
