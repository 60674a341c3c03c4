/*
 * Checks the count and the shortening with two tables of named cases. The shortening test also
 * measures its results with the counting function, so the two have to agree on what fits.
 */
#include "core/channels/activitypub/ActivityPubCharacterCount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvell {
namespace {

// `name` becomes part of the test's name, so it has to be unique and made of letters and digits.
struct CountCase {
    const char* name;
    std::string text;
    std::size_t expected;
};

class ActivityPubCharacterCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(ActivityPubCharacterCountTest, CountsCharactersAndLinksAs23) {
    EXPECT_EQ(activityPubCharacterCount(GetParam().text), GetParam().expected);
}

// The sums behind some cases: two links and a blank are 23 + 1 + 23 = 47, "see" before a link
// gives 3 + 23 = 26, and a line break with "ok" after one gives 23 + 1 + 2 = 26. Schemes with
// nothing after them are plain text, 7 + 1 + 8 = 16.
INSTANTIATE_TEST_SUITE_P(
    Texts, ActivityPubCharacterCountTest,
    ::testing::Values(CountCase{"Empty", "", 0}, CountCase{"PlainText", "Now playing", 11},
                      CountCase{"EmojiWithSkinToneAndFlagCountOneEach", "👍🏽🇩🇪", 2},
                      CountCase{"CombiningMarkBelongsToItsLetter", "e\u0301", 1},
                      CountCase{"LongLinkAfterEightCharacters",
                                "Playing https://music.apple.com/album/a-very-long-album-name/1234567890?i=1",
                                31},
                      CountCase{"ShortLink", "http://a.b", 23},
                      CountCase{"TwoLinksAndABlank", "https://a.example/1 https://b.example/2", 47},
                      CountCase{"SchemeWithoutRest", "http:// https://", 16},
                      CountCase{"CapitalSchemeIsNoLink", "HTTPS://example.org", 19},
                      CountCase{"FullStopBelongsToTheLink", "https://example.org.", 23},
                      CountCase{"LinkInsideAWord", "seehttps://example.org", 26},
                      CountCase{"LineBreakEndsTheLink", "https://example.org\nok", 26}),
    [](const auto& info) { return info.param.name; });

// `expected` is nullopt where not even the first word fits, which differs from an empty text.
struct ShorteningCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::optional<std::string> expected;
};

class ActivityPubShorteningTest : public ::testing::TestWithParam<ShorteningCase> {};

TEST_P(ActivityPubShorteningTest, CutsAtTheLastWordThatFitsWithTheEllipsis) {
    const auto shortened = shortenedToCharacterLimit(GetParam().text, GetParam().limit);
    EXPECT_EQ(shortened, GetParam().expected);
    // Holds the result to the limit independently of the expected text, so a wrong expectation in
    // the table cannot hide a post that is too long.
    if (shortened) {
        EXPECT_LE(activityPubCharacterCount(*shortened), GetParam().limit);
    }
}

// 67 characters long but counted as 23, so a plain character count would give different results in
// the cases that use it.
const std::string link = "https://music.apple.com/album/a-very-long-album-name/1234567890?i=1";

// At limit 20, "Teardrop by Massive" is 19 and the ellipsis makes 20; at 19 that cut no longer
// fits and the one before it is taken. With the line breaks, 1 + 1 + 8 + 2 + 11 is 23, and 24 with
// the ellipsis. The emoji text counts 7 whole, and 5 + 1 = 6 after the cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, ActivityPubShorteningTest,
    ::testing::Values(
        ShorteningCase{"FittingTextStaysAsItIs", "Teardrop by Massive Attack", 26,
                       "Teardrop by Massive Attack"},
        ShorteningCase{"CutAfterTheLastWholeWord", "Teardrop by Massive Attack", 20, "Teardrop by Massive…"},
        ShorteningCase{"TheEllipsisCountsOne", "Teardrop by Massive Attack", 19, "Teardrop by…"},
        ShorteningCase{"LineBreaksAreWordBoundaries", "🎵 Teardrop\n\n#NowPlaying #Orvell", 24,
                       "🎵 Teardrop\n\n#NowPlaying…"},
        // The link counts 23 whatever its length, so the text with it fits within 35.
        ShorteningCase{"ALinkCountsTwentyThree", "Playing " + link + " now", 35, "Playing " + link + " now"},
        ShorteningCase{"ALinkIsKeptWholeOrLeftOut", "Playing " + link + " now", 34, "Playing " + link + "…"},
        ShorteningCase{"ALinkThatDoesNotFitGoes", "Playing " + link, 20, "Playing…"},
        ShorteningCase{"EmojiCountAsOneCharacterEach", "👍🏽👍🏽 👍🏽👍🏽 👍🏽", 6,
                       "👍🏽👍🏽 👍🏽👍🏽…"},
        ShorteningCase{"AFirstWordTooLongCannotBeShortened", "Supercalifragilistic expialidocious", 10,
                       std::nullopt},
        ShorteningCase{"ALimitOfNothing", "a b", 0, std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace orvell
