/*
 * Checks that encoded bytes decode to themselves and that malformed text gives no result.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64Test, RoundTripsEveryPaddingLength) {
    // Lengths 0 to 4 cover no, two and one padding characters. The last sample has an explicit
    // length because it begins with a zero byte.
    const std::vector<std::string> samples{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)};
    for (const auto& bytes : samples) {
        const auto decoded = base64Decoded(base64Encoded(bytes));
        ASSERT_TRUE(decoded.has_value()) << bytes;
        EXPECT_EQ(text(*decoded), bytes);
    }
    EXPECT_EQ(base64Encoded(std::string_view("foob")), "Zm9vYg==");
}

TEST(Base64Test, RefusesWhatIsNotStandardBase64) {
    // "====" has a valid length but fails because at most two '=' count as padding.
    for (const std::string_view bad : {"Zm9", "Zm9v\n", "Zm=v", "Zm9v YmFy", "Zm9-", "not base64!", "===="}) {
        EXPECT_FALSE(base64Decoded(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace platform
