/*
 * Pins the exact output of the URL escaping, including multi-byte text, control characters and
 * broken escapes.
 */
#include "platform/http/HttpUrl.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpUrl, percentEncodesAllButUnreservedCharacters) {
    // The explicit length of 8 in the last case keeps the text from ending at its NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"../etc/passwd", "..%2Fetc%2Fpasswd"},
        {"?#[]@!$&'()*+,;=%", "%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
        {"Björk", "Bj%C3%B6rk"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {std::string("nul\0byte", 8), "nul%00byte"},
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(HttpUrl::percentEncode(text), encoded) << text;
    }
}

TEST(HttpUrl, formEncodesParametersInOrder) {
    EXPECT_EQ(HttpUrl::formEncode({}), "");
    EXPECT_EQ(HttpUrl::formEncode({{"method", "track.scrobble"}, {"artist[0]", "Sigur Rós"}, {"empty", ""}}),
              "method=track.scrobble&artist%5B0%5D=Sigur%20R%C3%B3s&empty=");
    // The "&" and "=" inside the values are escaped, so they add no parameter; "b" stays ahead of
    // "a".
    EXPECT_EQ(HttpUrl::formEncode({{"b", "1&a=2"}, {"a", "x=y"}}), "b=1%26a%3D2&a=x%3Dy");
}

TEST(HttpUrl, percentDecodesAndKeepsMalformedEscapes) {
    EXPECT_EQ(HttpUrl::percentDecode(HttpUrl::percentEncode("Sigur Rós & a+b")), "Sigur Rós & a+b");
    // "%2%" and "%zz" are not valid escapes and stay, "%4a" becomes "J", and the final "%" has no
    // digits after it.
    EXPECT_EQ(HttpUrl::percentDecode("p%40ss+word%2%zz%4a%"), "p@ss+word%2%zzJ%");
}

} // namespace
} // namespace platform
