/*
 * Runs the URL helpers over tables of literal cases and ends with a round trip through both query
 * functions. The url or text is streamed into the table checks, so a failure names the case that
 * caused it.
 */
#include "plintha/urls/URLExtensions.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

using Parameters = std::map<std::string, std::string>;

TEST(URLExtensionsTest, IsValidURLWantsAWebAddressWithHostOrAFileAddress) {
    for (const auto* text : {"https://example.com", "http://example.com/path?q=1",
                             "file:///Users/me/notes.txt", "file:/tmp/x", "https://127.0.0.1:8080"}) {
        EXPECT_TRUE(isValidURL(text)) << text;
    }
    for (const auto* text : {"mailto:me@example.com", "http://", "http:///path", "HTTPS://example.com",
                             "https://exa mple.com", "not a url", "example.com", "ftp://example.com", ""}) {
        EXPECT_FALSE(isValidURL(text)) << text;
    }
}

TEST(URLExtensionsTest, QueryParametersMapsNamesToDecodedValues) {
    // No query and an empty query are told apart: "/p" gives nothing, "/p?" an empty map. What
    // follows "#" is not read as a query, even if it contains "?" or "=".
    const std::pair<std::string, std::optional<Parameters>> cases[] = {
        {"https://x.com/p?a=1&a=2&b", Parameters{{"a", "2"}, {"b", ""}}},
        {"https://x.com/p", std::nullopt},
        {"https://x.com/p#a=1", std::nullopt},
        {"https://x.com/p?", Parameters{}},
        {"https://x.com/p?name=Bj%C3%B6rk&plus=a+b&enc=%26%3D%20",
         Parameters{{"name", "Björk"}, {"plus", "a+b"}, {"enc", "&= "}}},
        {"https://x.com/p?a=1#frag?b=2", Parameters{{"a", "1"}}},
        {"https://x.com/?a=b=c", Parameters{{"a", "b=c"}}},
        {"orvell://widget/open?trackID=AB-12", Parameters{{"trackID", "AB-12"}}},
        {"https://exa mple.com/?a=1", std::nullopt},
    };
    for (const auto& [url, parameters] : cases)
        EXPECT_EQ(queryParameters(url), parameters) << url;
}

TEST(URLExtensionsTest, AppendsEncodedParametersAfterTheExistingQuery) {
    struct Case {
        std::string url;
        Parameters parameters;
        std::string expected;
    };
    // The case with b before a shows that items come out in the map's order. An existing "ref" is
    // kept beside the new one. The name and value with combining accents must be composed before
    // encoding: "o" with U+0308 becomes "ö", written %C3%B6.
    const Case cases[] = {
        {"https://x.com/p?x=1", {{"a", "1"}}, "https://x.com/p?x=1&a=1"},
        {"https://x.com/?ref=a", {{"ref", "b"}}, "https://x.com/?ref=a&ref=b"},
        {"https://x.com/p", {{"b", "2"}, {"a", "1"}}, "https://x.com/p?a=1&b=2"},
        {"https://x.com/p?", {{"a", "1"}}, "https://x.com/p?a=1"},
        {"https://x.com/p#frag", {{"a", "1"}}, "https://x.com/p?a=1#frag"},
        {"https://x.com/p", {{"q", "a b&c=d+e/f?#%"}}, "https://x.com/p?q=a%20b%26c%3Dd%2Be%2Ff%3F%23%25"},
        {"https://x.com/p", {{"e\u0301", "Bjo\u0308rk"}}, "https://x.com/p?%C3%A9=Bj%C3%B6rk"},
        {"https://x.com/p", {}, "https://x.com/p"},
        {"not a url", {{"a", "1"}}, "not a url"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addDictionaryAsQueryParameters(c.url, c.parameters), c.expected) << c.url;
}

TEST(URLExtensionsTest, AppendedParametersReadBackUnchanged) {
    // The value holds the characters that would break the query if left bare: "&", "=", "%" and
    // "+". Reading back unchanged holds only for text already in normalisation form C, as
    // appending normalises it.
    const Parameters parameters{{"title", "Hyperballad & Jóga = 100% + more?"}, {"ref", "co.tavrin.Orvell"}};

    EXPECT_EQ(queryParameters(addDictionaryAsQueryParameters("https://song.link/s/1", parameters)),
              parameters);
}

} // namespace
} // namespace plintha
