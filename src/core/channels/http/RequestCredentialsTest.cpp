/*
 * Feeds requests with known secrets through requestCredentials and checks the resulting list, then
 * uses such a list for redaction. The expected secrets are matched as a subset, because the list
 * also holds encoded variants that the cases do not spell out. A last test covers cutForLog, which
 * shortens text by bytes.
 */
#include "core/channels/http/RequestCredentials.h"
#include "core/channels/http/ServiceLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::IsSupersetOf;

struct CredentialCase {
    std::string name;
    platform::HttpRequest request;
    std::vector<std::string> secrets;
};

TEST(RequestCredentials, FindsTheSecretsOfHeadersURLsAndBodiesInTheirEchoedForms) {
    const std::vector<CredentialCase> cases{
        {"authorization header with scheme",
         {.headers = {{"Authorization", "Token lb-token"}}},
         {"Token lb-token", "lb-token"}},
        {"key header", {.headers = {{"X-API-Key", "k1"}, {"Accept", "text/plain"}}}, {"k1"}},
        {"query",
         {.url = "https://h/x?artist=A&api_key=key%2B1&sk=s%20k"},
         {"key+1", "key%2B1", "s k", "s%20k"}},
        {"URL password", {.url = "https://user:p%40ss@h/x#f"}, {"p%40ss", "p@ss"}},
        {"form body",
         {.body = "method=auth.getSession&token=t0&api_sig=abc&password=a+b&code=c1"},
         {"t0", "abc", "a b", "a+b", "a%20b", "c1"}},
        {"JSON body",
         {.body = R"({"key":"mal\"oja","nested":[{"refresh_token":"r1","clientSecret":"cs"}],"title":"T"})"},
         {"mal\"oja", R"(mal\"oja)", "mal%22oja", "r1", "cs"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_THAT(requestCredentials(testCase.request), IsSupersetOf(testCase.secrets));
    }

    // Nothing may be reported here: "key" is a credential name, but its value is empty and
    // therefore dropped.
    const platform::HttpRequest plain{.url = "https://h/x?artist=A&track=T",
                                      .headers = {{"Content-Type", "application/json"}},
                                      .body = R"({"title":"T","key":"","count":3})"};
    EXPECT_EQ(requestCredentials(plain), std::vector<std::string>{});
}

// The list holds "Bearer abc", "abcdef" and "abc", tried in that order, so "Bearer abc" becomes a
// single marker and "abcdef" leaves no "def" behind.
TEST(RequestCredentials, RedactionHidesEveryOccurrenceAndALongerSecretWhole) {
    const auto credentials =
        requestCredentials({.headers = {{"Authorization", "Bearer abc"}}, .body = "sk=abcdef"});
    EXPECT_EQ(withoutCredentials("sk=abcdef, token abc, Bearer abc; abc", credentials),
              "sk=[redacted], token [redacted], [redacted]; [redacted]");
    EXPECT_EQ(withoutCredentials("nothing secret", credentials), "nothing secret");
}

// The limit is inclusive: five bytes pass a limit of 5 unchanged. Beyond it, the note gives the
// length of the full text, 6 for "abcdef", not of the part kept.
TEST(ServiceLog, CutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(cutForLog("short", 5), "short");
    EXPECT_EQ(cutForLog("abcdef", 4), "abcd… (6 bytes in all)");
    // "é" is two bytes; a cut between them keeps neither.
    EXPECT_EQ(cutForLog("abcé", 4), "abc… (5 bytes in all)");
}

} // namespace
} // namespace orvell
