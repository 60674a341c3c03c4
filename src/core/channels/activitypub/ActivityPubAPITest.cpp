/*
 * Exercises ActivityPubAPI over HTTP against a MastodonTestServer and checks both sides of a call:
 * the value or ActivityPubError the caller gets, and the requests and statuses the server
 * recorded. A test can first queue answers for one path; these are used up before the server goes
 * back to its normal answers. The ways a post can fail form a table that runs through one
 * parameterized test. Several tests assert request positions or counts, so a call that starts
 * sending more or fewer requests fails here even when its result stays the same.
 */
#include "core/channels/activitypub/ActivityPubAPI.h"

#include "core/channels/activitypub/testing/MastodonTestServer.h"
#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/desktop/Opening.h"
#include "plintha/urls/URLExtensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using Answer = MastodonTestServer::Answer;
using Case = ActivityPubError::Case;

// Fixes the error type so that a test passes only its lambda. The call is qualified because the
// plain name would find this template first, inside the unnamed namespace.
template <class Operation>
std::optional<ActivityPubError> failureOf(Operation&& operation) {
    return orvell::failureOf<ActivityPubError>(std::forward<Operation>(operation));
}

// GoogleTest builds a new fixture for each test, so recorded requests count from 0 and no queued
// answer or used key carries over from another test.
class ActivityPubAPITest : public ::testing::Test {
protected:
    // Builds the address the browser would return to, with the login's own state so that the two
    // match. The code is inserted without percent-encoding, so it must contain only characters
    // that may stand in a query as they are.
    std::string callback(const ActivityPubPendingLogin& login, const std::string& code) const {
        return "orvell://oauth/activitypub?code=" + code + "&state=" + login.state;
    }

    // The idempotency key is fixed, so two calls within one test are the same post to the server,
    // even with different texts.
    std::string post(const std::string& text = "Now playing",
                     ActivityPubPostVisibility visibility = ActivityPubPostVisibility::unlisted) {
        return api.publishPost(server.baseUrl(), MastodonTestServer::accessToken, text, visibility, "key-1");
    }

    std::vector<std::string> loggedText() const {
        std::vector<std::string> lines;
        for (const auto& entry : systemLog.entries())
            lines.push_back(entry.message);
        return lines;
    }

    // Members are built in this order and destroyed in reverse. The api comes last because its
    // constructor reads the clock dependency, so the environment has to exist before it and
    // outlive it.
    ClientTestEnvironment environment;
    platform::ScopedCapturingSystemLog systemLog;
    MastodonTestServer server;
    ActivityPubAPI api;
};

TEST_F(ActivityPubAPITest, BrowserLoginRegistersThenExchangesTheCodeWithThatRegistration) {
    // The api member already exists when this scope begins, so the website expected in the
    // registration below can only get there if startOAuth looks the address up during the call.
    platform::DependencyScope homePage{[](platform::DependencyValues& values) {
        auto addresses = plintha::OpeningAddressesKey::testValue();
        addresses.website = "https://orvell.example";
        values.set<plintha::OpeningAddressesKey>(addresses);
    }};
    const auto login = api.startOAuth(server.baseUrl());

    EXPECT_EQ(login.serverURL, server.baseUrl());
    EXPECT_EQ(login.clientID, MastodonTestServer::clientID);
    EXPECT_EQ(login.clientSecret, MastodonTestServer::clientSecret);
    EXPECT_EQ(login.redirectURI, "orvell://oauth/activitypub");
    EXPECT_THAT(login.state, SizeIs(36));
    ASSERT_THAT(login.authorizationURL, StartsWith(server.baseUrl() + "/oauth/authorize?"));
    const auto query = plintha::queryParameters(login.authorizationURL).value();
    // Comparing the whole map makes an additional parameter fail the test as well as a missing
    // one, while the order of the parameters does not matter.
    EXPECT_EQ(query, (std::map<std::string, std::string>{{"client_id", MastodonTestServer::clientID},
                                                         {"redirect_uri", "orvell://oauth/activitypub"},
                                                         {"response_type", "code"},
                                                         {"scope", "write:statuses read:accounts"},
                                                         {"state", login.state}}));
    const auto registration = server.requests().at(0);
    EXPECT_EQ(registration.method, "POST");
    EXPECT_EQ(registration.path, "/api/v1/apps");
    // The body is compared as raw text, which fixes the order of the fields and the encoding: a
    // space has to be sent as %20, not as a plus sign.
    EXPECT_EQ(
        registration.body,
        "client_name=Orvell&redirect_uris=orvell%3A%2F%2Foauth%2Factivitypub&scopes=write%3Astatuses%20read%"
        "3Aaccounts&website=https%3A%2F%2Forvell.example");

    EXPECT_EQ(api.completeOAuth(login, callback(login, MastodonTestServer::authorizationCode)),
              MastodonTestServer::accessToken);
    EXPECT_EQ(api.verifyCredentials(server.baseUrl(), MastodonTestServer::accessToken), "alice");
    // Index 2 holds because each step sends one request: registration is 0, the code exchange 1
    // and the account lookup 2.
    EXPECT_EQ(server.requests().at(2).headers.value("Authorization"),
              std::string("Bearer ") + MastodonTestServer::accessToken);
    // Checked last so that the captured log covers the exchange that received the token and the
    // lookup that sent it.
    EXPECT_THAT(loggedText(), Not(testing::Contains(HasSubstr(MastodonTestServer::accessToken))));
}

// The state ties a callback to the login it answers, so two logins must not share it, even on the
// same server.
TEST_F(ActivityPubAPITest, EveryLoginHasItsOwnState) {
    EXPECT_NE(api.startOAuth(server.baseUrl()).state, api.startOAuth(server.baseUrl()).state);
}

TEST_F(ActivityPubAPITest, ARefusedCodeFailsWithTheServersReason) {
    const auto login = api.startOAuth(server.baseUrl());
    const auto failure = failureOf([&] { api.completeOAuth(login, callback(login, "stale-code")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::oauthFailed);
    EXPECT_THAT(failure->what(),
                StartsWith("Authentication failed: The provided authorization grant is invalid"));

    // The login stays usable for a callback that carries the right code.
    EXPECT_EQ(api.completeOAuth(login, callback(login, MastodonTestServer::authorizationCode)),
              MastodonTestServer::accessToken);
}

TEST_F(ActivityPubAPITest, ACallbackWithoutCodeFailsWithoutARequest) {
    const auto login = api.startOAuth(server.baseUrl());
    // This callback reports a refusal and has neither code nor state. The one request counted
    // below is the registration by startOAuth, so nothing was sent for the exchange.
    const auto failure =
        failureOf([&] { api.completeOAuth(login, "orvell://oauth/activitypub?error=access_denied"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::oauthFailed);
    EXPECT_THAT(server.requests(), SizeIs(1));
}

TEST_F(ActivityPubAPITest, TheAccountIsNamedByItsAcctWhenItHasNoUsername) {
    server.queue("/api/v1/accounts/verify_credentials",
                 {{.body = R"({"id":"1","acct":"bob@other.example"})"}});
    EXPECT_EQ(api.verifyCredentials(server.baseUrl(), MastodonTestServer::accessToken), "bob@other.example");
}

// The raw body shows the text encoded byte by byte in UTF-8: the note sign becomes the four bytes
// %F0%9F%8E%B5 and each line break %0A. The status the server recorded then shows that decoding
// gives back the same text.
TEST_F(ActivityPubAPITest, APostCarriesTextVisibilityTokenAndIdempotencyKey) {
    EXPECT_EQ(post("🎵 Song by Band\n\nhttps://music.example/1", ActivityPubPostVisibility::privateVisibility),
              "109000001");

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.path, "/api/v1/statuses");
    EXPECT_EQ(request.headers.value("Authorization"),
              std::string("Bearer ") + MastodonTestServer::accessToken);
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "key-1");
    EXPECT_EQ(
        request.body,
        "status=%F0%9F%8E%B5%20Song%20by%20Band%0A%0Ahttps%3A%2F%2Fmusic.example%2F1&visibility=private");
    EXPECT_THAT(server.statuses(), ElementsAre("🎵 Song by Band\n\nhttps://music.example/1"));
}

TEST_F(ActivityPubAPITest, APostRetriedAfterAServerFailureIsPublishedOnce) {
    // Only one failure is queued, so the first attempt gets the 503 and the retry reaches the
    // server's normal answer.
    server.queue("/api/v1/statuses", {{.status = 503, .body = R"({"error":"Service Unavailable"})"}});

    EXPECT_EQ(post(), "109000001");

    const auto requests = server.requests();
    ASSERT_THAT(requests, SizeIs(2));
    EXPECT_EQ(requests[0].headers.value("Idempotency-Key"), requests[1].headers.value("Idempotency-Key"));
    EXPECT_THAT(server.statuses(), SizeIs(1));
    // The same key again gets the first post's answer; the server publishes nothing new.
    EXPECT_EQ(post(), "109000001");
    EXPECT_THAT(server.statuses(), SizeIs(1));
}

// One row of the failure table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores; the text is compared with the whole error message.
struct FailureCase {
    const char* name;
    std::vector<Answer> answers;
    Case expected;
    std::string text;
    // Requests sent, retries included.
    std::size_t requests;
};

// The base fixture is already a GoogleTest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ActivityPubPostFailureTest : public ActivityPubAPITest,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActivityPubPostFailureTest, MapsTheAnswerToItsError) {
    server.queue("/api/v1/statuses", GetParam().answers);

    const auto failure = failureOf([&] { post(); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), GetParam().expected);
    EXPECT_EQ(failure->what(), GetParam().text);
    EXPECT_EQ(failure->isRateLimited(), GetParam().expected == Case::rateLimited);
    EXPECT_THAT(server.requests(), SizeIs(GetParam().requests));
    // No row may leave a status behind, which also catches a retry that went past the queued
    // answers and was accepted.
    EXPECT_THAT(server.statuses(), SizeIs(0));
}

// The body is HTML on purpose: with status 200 or 404 such a page means an unsupported server, but
// a 503 has to be reported as an unreachable one.
const Answer unavailable{.status = 503, .body = "<html>Bad Gateway</html>", .contentType = "text/html"};

// The number of queued answers matters for the row that retries: five 503 answers cover the first
// attempt and four retries, and with only four the fifth attempt would get the normal answer and
// succeed. The other rows expect a single request, so 401, 404, 422 and 429 are not retried, the
// last not even with a Retry-After of 60.
INSTANTIATE_TEST_SUITE_P(
    Answers, ActivityPubPostFailureTest,
    ::testing::Values(
        FailureCase{"RejectedToken",
                    {{.status = 401, .body = R"({"error":"The access token is invalid"})"}},
                    Case::tokenExpired,
                    "Connection expired. Please reconnect.",
                    1},
        FailureCase{"Validation",
                    {{.status = 422, .body = R"({"error":"Validation failed: Text can't be blank"})"}},
                    Case::postFailed,
                    "Failed to post: Validation failed: Text can't be blank",
                    1},
        FailureCase{
            "RateLimited",
            {{.status = 429, .body = R"({"error":"Too many requests"})", .headers = {{"Retry-After", "60"}}}},
            Case::rateLimited,
            "Rate limited. Please try again later.",
            1},
        FailureCase{"ServerDownAfterRetries",
                    {unavailable, unavailable, unavailable, unavailable, unavailable},
                    Case::serverNotReachable,
                    "Server is not reachable",
                    5},
        FailureCase{"AnHTMLPageInsteadOfAStatus",
                    {{.body = "<html></html>", .contentType = "text/html"}},
                    Case::unsupportedServer,
                    "This server doesn't look like a Mastodon or ActivityPub server.",
                    1},
        FailureCase{"ANotFoundPage",
                    {{.status = 404, .body = "<h1>Not Found</h1>", .contentType = "text/html"}},
                    Case::unsupportedServer,
                    "This server doesn't look like a Mastodon or ActivityPub server.",
                    1},
        FailureCase{"AStatusWithoutID",
                    {{.body = R"({"content":"<p>hi</p>"})"}},
                    Case::unsupportedServer,
                    "This server doesn't look like a Mastodon or ActivityPub server.",
                    1}),
    [](const auto& info) { return info.param.name; });

TEST_F(ActivityPubAPITest, AnUnreachableServerIsANetworkError) {
    const auto failure = failureOf([&] {
        api.publishPost(unreachableBaseURL(), "token", "text", ActivityPubPostVisibility::publicVisibility,
                        "key");
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::networkError);
    EXPECT_THAT(failure->what(), StartsWith("Network error: "));
    // Stops the test before the next line reads through an underlying error that is absent.
    ASSERT_TRUE(failure->underlying());
    EXPECT_EQ(failure->underlying()->transportError()->code(), platform::HttpErrorCode::cannotConnectToHost);
}

TEST_F(ActivityPubAPITest, NoTokenOrCodeTravelsToAServerOverPlainHTTP) {
    // Built by hand because startOAuth refuses this server. Its state equals the one in the
    // callback below, so a mismatch cannot be the reason for the failure.
    const ActivityPubPendingLogin login{.serverURL = "http://mastodon.example", .state = "s"};
    // All four calls run while the list is built, before the first check. Expecting
    // insecureServerURL rather than a network error shows that the address is rejected before a
    // connection is tried.
    for (const auto& failure :
         {failureOf([&] { api.startOAuth("http://mastodon.example"); }),
          failureOf([&] { api.completeOAuth(login, "orvell://oauth/activitypub?code=c&state=s"); }),
          failureOf([&] { api.verifyCredentials("http://mastodon.example", "token"); }), failureOf([&] {
              api.publishPost("http://mastodon.example", "token", "text", ActivityPubPostVisibility::direct,
                              "key");
          })}) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCase(), Case::insecureServerURL);
    }
}

} // namespace
} // namespace orvell
