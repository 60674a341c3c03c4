/*
 * Checks isValidUTF8 against byte sequences that are well formed or broken in a named way.
 */
#include "plintha/strings/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plintha {
namespace {

struct UTF8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(UnicodeTextTest, OnlyWellFormedUTF8IsValid) {
    // The string with the NUL needs its explicit length, or it would end after "a". The truncated
    // row has two bytes of a three-byte sequence, and the overlong one spends two bytes on a slash
    // that fits in one.
    const std::vector<UTF8Case> cases{
        {"empty", "", true},
        {"ascii", "Night Drive", true},
        {"accents and emoji", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"embedded NUL", std::string("a\0b", 3), true},
        {"Latin-1 accent", "Caf\xE9", false},
        {"stray continuation byte", "\x80", false},
        {"truncated sequence at the end", "ok \xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const auto& [name, bytes, valid] : cases)
        EXPECT_EQ(isValidUTF8(bytes), valid) << name;
}

} // namespace
} // namespace plintha
