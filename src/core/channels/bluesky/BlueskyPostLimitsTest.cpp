/*
 * Checks the limits on both sides of the character bound and with characters of several bytes,
 * where the byte bound can decide instead.
 */
#include "core/channels/bluesky/BlueskyPostLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvell {
namespace {

struct LimitCase {
    const char* name;
    std::string text;
    bool accepted;
};

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(BlueskyPostLimits, countsCharactersAsGraphemesAndBytesAsUTF8) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
    // 170 families are well under 300 characters but take 170 * 18 = 3060 bytes. 300 flags of 8
    // bytes take 2400 and pass, which shows that a flag's two code points count once.
    const std::vector<LimitCase> cases{
        {"empty", "", false},
        {"300 letters", repeated("a", 300), true},
        {"301 letters", repeated("a", 301), false},
        {"300 four-byte emoji", repeated("\xF0\x9F\x8E\xB5", 300), true},
        {"under 300 characters but over 3000 bytes", repeated(family, 170), false},
        {"flags", repeated("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 300), true},
    };
    for (const auto& [name, text, accepted] : cases)
        EXPECT_EQ(isWithinBlueskyPostLimits(text), accepted) << name;
    EXPECT_EQ(graphemeCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u);
    EXPECT_EQ(graphemeCount(family), 1u);
}

} // namespace
} // namespace orvell
