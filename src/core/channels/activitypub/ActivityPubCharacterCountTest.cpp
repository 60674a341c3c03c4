#include "core/channels/activitypub/ActivityPubCharacterCount.h"

#include <gtest/gtest.h>

#include <string>

namespace orvell {
namespace {

struct CountCase {
    const char* name;
    std::string text;
    std::size_t expected;
};

class ActivityPubCharacterCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(ActivityPubCharacterCountTest, CountsCharactersAndLinksAs23) {
    EXPECT_EQ(activityPubCharacterCount(GetParam().text), GetParam().expected);
}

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

} // namespace
} // namespace orvell
