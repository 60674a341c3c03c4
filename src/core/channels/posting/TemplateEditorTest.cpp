/*
 * Checks the template format through two tables, one of templates with their rendered text and one
 * of templates with their unresolved ids, each run by a parameterised test. Most rows use the
 * shared `listen` list, in which the Apple Music link is present as a placeholder but has no
 * value. The same default template thus renders without its link in the first table and reports
 * that link as missing in the second.
 */
#include "core/channels/posting/TemplateEditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Placeholders = std::vector<TemplateEditorPlaceholder>;

// The label is the same throughout, since neither function under test reads it.
TemplateEditorPlaceholder with(std::string id, std::optional<std::string> value) {
    return {.id = std::move(id), .displayName = "label", .value = std::move(value)};
}

// What a listen of "Song" by "Band" without an Apple Music link offers.
const Placeholders listen{with("title", "Song"), with("artist", "Band"), with("appleMusicURL", std::nullopt)};

// One row of the rendering table. `name` becomes part of the test's name, so it must be unique
// within the table and hold only letters, digits and underscores.
struct RenderCase {
    const char* name;
    std::string postTemplate;
    Placeholders placeholders;
    std::string expected;
};

// An empty fixture that only carries the row; each row runs as a test of its own.
class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, RendersTheTemplate) {
    EXPECT_EQ(TemplateEditor::render(GetParam().postTemplate, GetParam().placeholders), GetParam().expected);
}

// The rows cover substitution, tidying and replacement order. "Heard  {{album}}  today" loses its
// token, and the four blanks left become one. In "\n {{title}}\n" the outer line feeds stop the
// trimming, so even the blank after the first one survives. In the two rows on searching values
// the list order decides: a title that brings in {{artist}} gets it replaced because artist comes
// later, while an artist that brings in {{title}} keeps it, since title's turn is over.
INSTANTIATE_TEST_SUITE_P(
    Templates, RenderTest,
    ::testing::Values(
        RenderCase{"Empty", "", listen, ""},
        RenderCase{"DefaultTemplateWithoutLinkDropsTheTokenAndSurplusLines", std::string(defaultPostTemplate),
                   listen, "🎵 Song by Band\n\n#NowPlaying #Orvell"},
        RenderCase{
            "DefaultTemplateWithLink",
            std::string(defaultPostTemplate),
            {with("title", "Song"), with("artist", "Band"), with("appleMusicURL", "https://music.example/1")},
            "🎵 Song by Band\n\nhttps://music.example/1\n\n#NowPlaying #Orvell"},
        RenderCase{"UnknownAndWrongCaseTokensStayVerbatim", "{{foo}} {{Title}} {{title}}", listen,
                   "{{foo}} {{Title}} Song"},
        RenderCase{"TokenWithBlanksIsPlainText", "{{ title }}", listen, "{{ title }}"},
        RenderCase{"TripleBracesKeepOnePair", "{{{title}}}", listen, "{Song}"},
        RenderCase{"MissingAlbumStaysVerbatim", "{{album}}", listen, "{{album}}"},
        RenderCase{"PlaceholderWithoutValueRendersEmptyAndBlanksCollapse",
                   "Heard  {{album}}  today",
                   {with("album", std::nullopt)},
                   "Heard today"},
        RenderCase{"TrailingLineFeedStays", "{{title}}\n", listen, "Song\n"},
        RenderCase{"ThreeOrMoreLineFeedsBecomeTwo", "{{title}}\n\n\n\n", listen, "Song\n\n"},
        RenderCase{"BlankAndTabBecomeOneBlank", "a \tb", listen, "a b"},
        RenderCase{"SingleTabStays", "a\tb", listen, "a\tb"},
        RenderCase{"HorizontalSpaceTrimmedAtBothEnds", "\t\u00a0 {{title}} \u2003", listen, "Song"},
        RenderCase{"LineFeedsAtTheEndsAreKept", "\n {{title}}\n", listen, "\n Song\n"},
        RenderCase{"ValueOfAnEarlierPlaceholderIsSearchedByLaterOnes",
                   "{{title}}",
                   {with("title", "About {{artist}}"), with("artist", "Band")},
                   "About Band"},
        RenderCase{"ValueOfALaterPlaceholderIsNotSearchedByEarlierOnes",
                   "{{artist}}",
                   {with("title", "Song"), with("artist", "Not {{title}}")},
                   "Not {{title}}"},
        RenderCase{
            "BlanksInsideValuesCollapseToo", "{{title}}", {with("title", "  Two   blanks  ")}, "Two blanks"}),
    [](const auto& info) { return info.param.name; });

// One row of the table of unresolved ids. The placeholders are not part of it, because these rows
// share `listen`.
struct UnresolvedCase {
    const char* name;
    std::string postTemplate;
    std::vector<std::string> expected;
};

class UnresolvedTest : public ::testing::TestWithParam<UnresolvedCase> {};

// Compares whole vectors, so order and repeats count as well as the ids themselves.
TEST_P(UnresolvedTest, ListsTokensWithoutData) {
    EXPECT_EQ(TemplateEditor::unresolvedPlaceholderIDs(GetParam().postTemplate, listen), GetParam().expected);
}

// "{{Title}}" is unresolved although "title" has a value, because ids are case-sensitive. "{{
// title }}" gives nothing, since a blank keeps it from being a token at all. The row with "année"
// shows that an id is not limited to ASCII letters.
INSTANTIATE_TEST_SUITE_P(
    Templates, UnresolvedTest,
    ::testing::Values(
        UnresolvedCase{"Empty", "", {}}, UnresolvedCase{"AllResolved", "{{title}} by {{artist}}", {}},
        UnresolvedCase{"DefaultTemplateWithoutLink", std::string(defaultPostTemplate), {"appleMusicURL"}},
        UnresolvedCase{"TemplateOrderAndRepeatsKept",
                       "{{deezerURL}} {{album}} {{deezerURL}}",
                       {"deezerURL", "album", "deezerURL"}},
        UnresolvedCase{"UnknownAndWrongCaseIDs", "{{foo}} {{Title}}", {"foo", "Title"}},
        UnresolvedCase{"TokenWithBlanksIsNoToken", "{{ title }} {{ foo }}", {}},
        UnresolvedCase{"UnicodeWordCharactersMakeAnID", "{{Jahr_2}} {{année}}", {"Jahr_2", "année"}},
        UnresolvedCase{"TripleBracesHoldAToken", "{{{album}}}", {"album"}}),
    [](const auto& info) { return info.param.name; });

// An empty title or artist is data; only a placeholder without value or without entry is not.
TEST(TemplateEditorTest, AnEmptyValueResolvesItsToken) {
    // Title and artist are present but empty, unlike the link in `listen`, which has no value at
    // all.
    const Placeholders empty{with("title", ""), with("artist", ""),
                             with("appleMusicURL", "https://music.example/1")};
    EXPECT_THAT(TemplateEditor::unresolvedPlaceholderIDs(defaultPostTemplate, empty), IsEmpty());
    // With no placeholders to look in, even a token of a known name is unresolved.
    EXPECT_THAT(TemplateEditor::unresolvedPlaceholderIDs("{{title}}", {}), ElementsAre("title"));
}

} // namespace
} // namespace orvell
