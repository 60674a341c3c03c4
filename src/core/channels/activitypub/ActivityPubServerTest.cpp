/*
 * Checks how typed server input is read and how endpoint addresses are joined, without a server.
 * The input table holds either the expected URL or the expected error case, and a single test body
 * compares both kinds.
 */
#include "core/channels/activitypub/ActivityPubServer.h"

#include "core/channels/activitypub/ActivityPubError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace orvell {
namespace {

using Case = ActivityPubError::Case;

// A variant lets accepted and refused inputs share one table.
struct InputCase {
    const char* name;
    std::string input;
    // The server URL, or the error.
    std::variant<std::string, Case> expected;
};

class ParseServerInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(ParseServerInputTest, ReadsAHandleOrAnAddress) {
    std::variant<std::string, Case> result;
    // Either outcome ends up in result, so a URL where an error was expected fails the comparison,
    // and the reverse too. An exception of another type is not caught and fails the test.
    try {
        result = parseServerInput(GetParam().input);
    } catch (const ActivityPubError& error) {
        result = error.errorCase();
    }
    EXPECT_EQ(result, GetParam().expected);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// HTTPSAddressUnchanged shows that parsing keeps a trailing slash; it is removed only when an
// endpoint is built.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ParseServerInputTest,
    ::testing::Values(
        InputCase{"HandleWithBlanks", " \t@alice@mastodon.social\t ", "https://mastodon.social"},
        InputCase{"HandleWithoutLeadingAt", "alice@mastodon.social", "https://mastodon.social"},
        InputCase{"LastPieceIsTheServer", "a@b@fosstodon.org", "https://fosstodon.org"},
        InputCase{"ServerOnlyAfterAt", "@mastodon.social", Case::invalidHandle},
        InputCase{"UserWithTrailingAt", "alice@", Case::invalidHandle},
        InputCase{"OnlyAts", "@@@", Case::invalidHandle},
        InputCase{"HandleWithABlankInTheServer", "@alice@mast odon", Case::invalidHandle},
        InputCase{"BareHost", "mastodon.social", "https://mastodon.social"},
        InputCase{"HTTPSAddressUnchanged", "https://mastodon.social/", "https://mastodon.social/"},
        InputCase{"PathAndPortStay", "example.org:8443/social", "https://example.org:8443/social"},
        InputCase{"HostBeginningWithHTTP", "httpbin.social", Case::invalidServerURL},
        InputCase{"Empty", "", Case::invalidServerURL},
        InputCase{"PlainHTTPToAnotherComputer", "http://mastodon.social", Case::insecureServerURL},
        InputCase{"PlainHTTPToThisComputer", "http://127.0.0.1:3000", "http://127.0.0.1:3000"},
        InputCase{"PlainHTTPToLocalhost", "http://localhost:3000", "http://localhost:3000"}),
    [](const auto& info) { return info.param.name; });

TEST(ActivityPubEndpointTest, JoinsThePathToTheServerWithoutItsQuery) {
    EXPECT_EQ(activityPubEndpoint("https://example.org/", "/api/v1/apps"), "https://example.org/api/v1/apps");
    // The server's own path "/social" stays in front of the endpoint, while "?x=1" is dropped.
    EXPECT_EQ(activityPubEndpoint("https://example.org:8443/social?x=1", "/oauth/token"),
              "https://example.org:8443/social/oauth/token");
}

} // namespace
} // namespace orvell
