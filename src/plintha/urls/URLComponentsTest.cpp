/*
 * Checks splitting, host extraction and refusal on literal URLs. Accepted texts are also put
 * together again and must come out unchanged, which shows that no delimiter or encoding is lost on
 * the way.
 */
#include "plintha/urls/URLComponents.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

TEST(URLComponentsTest, TakesAUrlApartAndPutsItTogetherAgain) {
    const auto url = URLComponents::parse("https://user:pw@example.com:8080/a/b?x=1&y#top");

    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->authority, "user:pw@example.com:8080");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "x=1&y");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->string(), "https://user:pw@example.com:8080/a/b?x=1&y#top");
}

TEST(URLComponentsTest, HostsOfDifferentShapes) {
    // The two file URLs differ only in having an empty authority or none; both have an empty host,
    // yet each must keep its own spelling. In the last case the colon follows a slash and so
    // starts no scheme.
    const std::pair<std::string, std::string> cases[] = {
        {"file:///tmp/x", ""},
        {"file:/tmp/x", ""},
        {"mailto:me@example.com", ""},
        {"http://[::1]:80/", "[::1]"},
        {"orvell://widget/open?trackID=1", "widget"},
        {"relative/path:with/colon", ""},
    };
    for (const auto& [text, host] : cases) {
        const auto url = URLComponents::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->host(), host) << text;
        EXPECT_EQ(url->string(), text);
    }
}

TEST(URLComponentsTest, RefusesTextThatIsNoUrl) {
    // Each text breaks a rule of its own kind, among them a space, a non-ASCII letter, a broken
    // escape, a port of letters, stray brackets and a second "#".
    for (const auto* text :
         {"https://exa mple.com", "https://example.com/ä", "https://example.com/%zz",
          "https://example.com/%4", "1http://example.com", "http://host:port/", "http://ho[st/",
          "https://example.com/[x]", "https://example.com/#a#b", "not a url"}) {
        EXPECT_FALSE(URLComponents::parse(text)) << text;
    }
}

} // namespace
} // namespace plintha
