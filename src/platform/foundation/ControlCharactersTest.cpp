#include "platform/foundation/ControlCharacters.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(ControlCharactersTest, LeavesOutControlCharactersAndSpacesLineBreaks) {
    const std::pair<std::string, std::string> cases[]{
        {"Plain title", "Plain title"},
        {"Grüße – 東京 🎵", "Grüße – 東京 🎵"},
        {"\x1b[31mRed\x1b[0m", "[31mRed[0m"},
        {std::string("a\0b", 3), "ab"},
        {"one\ttwo\r\nthree\vfour\ffive", "one two  three four five"},
        {"bell\a back\b del\x7f", "bell back del"},
        // U+009B, the one-byte form of ESC [, and U+0085 (next line); U+00A0 stays.
        {"\xc2\x9b"
         "31m\xc2\x85"
         "x\xc2\xa0y",
         "31mx\xc2\xa0y"},
        // Bytes that are not UTF-8 are left as they are.
        {"\x9b\xc2", "\x9b\xc2"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(withoutControlCharacters(text), expected) << text;
    }
}

} // namespace
} // namespace platform
