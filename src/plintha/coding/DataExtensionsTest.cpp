/*
 * Checks which byte sequences are accepted as text, embedded NUL included.
 */
#include "plintha/coding/DataExtensions.h"

#include <gtest/gtest.h>

#include <vector>

namespace plintha {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

using namespace std::string_view_literals;

TEST(DataExtensionsTest, ToStringAcceptsOnlyWellFormedUtf8) {
    for (const auto text : {""sv, "plain"sv, "Björk 👍🏽"sv, "nul\0inside"sv}) {
        EXPECT_EQ(toString(bytes(text)), std::string(text));
    }
    // In order: a byte UTF-8 does not use, a cut sequence, an overlong slash, a surrogate, and a
    // value above U+10FFFF.
    for (const std::string_view text : {"\xFF", "cut \xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_EQ(toString(bytes(text)), std::nullopt);
    }
}

} // namespace
} // namespace plintha
