/*
 * Runs the detector over a table of short texts and checks the link chosen for a card. The table
 * compares whole facet lists, so offsets, features and their order must agree.
 */
#include "core/channels/bluesky/RichTextFacets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

struct FacetCase {
    const char* name;
    std::string text;
    std::vector<RichTextFacet> facets;
};

class RichTextFacetTable : public ::testing::TestWithParam<FacetCase> {};

TEST_P(RichTextFacetTable, marksTheBytesOfEachMentionLinkAndTag) {
    EXPECT_EQ(detectFacets(GetParam().text), GetParam().facets);
}

// Offsets are UTF-8 bytes: in "héllo @alice.test!" the "é" takes two, which puts "@" at 7 and the
// end at 7 + 11 = 18. The case name becomes part of the test's name, so it must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, RichTextFacetTable,
    ::testing::Values(
        FacetCase{"plainText", "Just listening", {}},
        FacetCase{"mentionAfterAccents", "héllo @alice.test!", {{7, 18, RichTextMention{"alice.test"}}}},
        FacetCase{"mentionInParenthesesAndLinkLosingItsFullStop",
                  "(@bob.bsky.social) and https://x.org/p.",
                  {{1, 17, RichTextMention{"bob.bsky.social"}}, {23, 38, RichTextLink{"https://x.org/p"}}}},
        FacetCase{"linkAfterEmojiKeepsBalancedParentheses",
                  "🎵 listen https://example.com/a_(b) now",
                  {{12, 37, RichTextLink{"https://example.com/a_(b)"}}}},
        FacetCase{
            "bareDomainBecomesHttps", "see example.com, ok", {{4, 15, RichTextLink{"https://example.com"}}}},
        FacetCase{"tagsLoseTrailingPunctuationAndAllDigitTagsAreNone",
                  "Café #Jazz… #2024 #été",
                  {{6, 11, RichTextTag{"Jazz"}}, {21, 27, RichTextTag{"été"}}}},
        FacetCase{"emailAddressIsNeitherMentionNorLink", "email me@example.com", {}},
        FacetCase{"handleWithoutDomainIsNoMention", "hi @everyone", {}},
        FacetCase{"unbalancedClosingParenthesisLeft",
                  "(https://a.example/x)",
                  {{1, 20, RichTextLink{"https://a.example/x"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstLinkURL, isTheFirstWebLinkInTextOrder) {
    // The tag and the mention come first but are no links.
    EXPECT_EQ(firstLinkURL("#tag @alice.test then https://one.example/a and https://two.example/b"),
              "https://one.example/a");
    EXPECT_EQ(firstLinkURL("write to me@example.com"), std::nullopt);
    // The scheme is not http, and "files.example" follows "/", not white space, so it is no bare
    // domain either.
    EXPECT_EQ(firstLinkURL("ftp://files.example/x"), std::nullopt);
    // The next two texts hold the same addresses in both orders: the mail address matters when it
    // comes first.
    EXPECT_EQ(firstLinkURL("write to me@example.com or see https://one.example/a"), std::nullopt);
    EXPECT_EQ(firstLinkURL("see https://one.example/a or write to me@example.com"), "https://one.example/a");
    // Nothing stands before the "@", so this is no mail address.
    EXPECT_EQ(firstLinkURL("@alice.test shared https://one.example/a"), "https://one.example/a");
}

} // namespace
} // namespace orvell
