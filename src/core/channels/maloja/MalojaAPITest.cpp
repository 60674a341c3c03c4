/*
 * Runs MalojaAPI against a local test server and checks the bytes sent, the error each answer
 * turns into, the number of attempts and the log lines. Tests queue answers on the server, submit
 * a scrobble and then read back the recorded requests; with nothing queued, the server judges the
 * key itself. Captured logs show that the API key does not leak through echoed messages. The last
 * tests need no server and cover the client's test value and how MalojaError is classified and
 * worded.
 */
#include "core/channels/maloja/MalojaAPI.h"
#include "core/channels/maloja/MalojaClient.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/MalojaTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/log/CapturingSystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::Contains;
using testing::ElementsAre;
using Case = MalojaError::Case;

// The key the test server is built with. The expected request body below spells it out as a
// literal, so the two must change together.
const std::string apiKey = "maloja-key";

using Answer = MalojaTestServer::Answer;

// Fixes the error type so that tests pass just the operation. The call is qualified because an
// unqualified name would find this template first and not the shared one in orvell.
template <class Operation>
std::optional<MalojaError> failureOf(Operation&& operation) {
    return orvell::failureOf<MalojaError>(std::forward<Operation>(operation));
}

class MalojaAPITest : public testing::Test {
protected:
    // Keeps only MalojaAPI's own entries of one level, in the order logged, so that lines from the
    // HTTP layer under other categories do not disturb exact comparisons.
    std::vector<std::string> logged(platform::SystemLogLevel level) const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == MalojaAPI::logCategory && entry.level == level)
                messages.push_back(entry.message);
        }
        return messages;
    }

    static MalojaScrobblePayload payload() { return MalojaScrobblePayload::from(sampleListen()); }

    // Must stay ahead of `api`: members are built in declaration order, and MalojaAPI reads the
    // clock dependency in its constructor.
    ClientTestEnvironment environment;
    platform::ScopedCapturingSystemLog systemLog;
    MalojaTestServer server{apiKey};
    MalojaAPI api;
};

// The body is compared as text and not as parsed JSON, since parsing would lose the field order
// under test.
TEST_F(MalojaAPITest, SendsTheKeyAndTheScrobbleInTheirOrder) {
    auto listen =
        withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine")});
    // The fraction is cut, not rounded: 215.9 is sent as 215.
    listen.track.duration = 215.9;

    api.submitScrobble(server.baseUrl(), apiKey, MalojaScrobblePayload::from(listen));

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/apis/mlj_1/newscrobble");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    // The key travels in the body alone, so no Authorization header may appear.
    EXPECT_EQ(request.headers.value("Authorization"), std::nullopt);
    EXPECT_EQ(request.body, R"({"key":"maloja-key","artists":["Massive Attack"],"title":"Teardrop",)"
                            R"("album":"Mezzanine","length":215,"time":1700000000})");
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre("Submitting scrobble to " + server.baseUrl(),
                            "Scrobble submitted to " + server.baseUrl()));
}

// The base URL's slash and the path's own slash both remain, which gives a target starting with
// two.
TEST_F(MalojaAPITest, ABaseURLEndingInASlashIsJoinedAsItIs) {
    api.submitScrobble(server.baseUrl() + "/", apiKey, payload());
    EXPECT_EQ(server.requests().at(0).target, "//apis/mlj_1/newscrobble");
}

// One listen and the payload expected from it; the name labels a failed comparison.
struct PayloadCase {
    std::string name;
    TrackWithContext listen;
    MalojaScrobblePayload payload;
};

// Covers which parts of a listen reach the payload and which are left out, then checks that
// missing values vanish from the JSON instead of appearing as null.
TEST(MalojaScrobblePayload, IsMadeFromTheListen) {
    auto several = sampleListen();
    several.track.artist = "Massive Attack & Elizabeth Fraser";
    // Both services offer an album here, and Last.fm's "Mezzanine" must be the one used. The next
    // listen has only Deezer's, which must leave the album empty.
    auto lastfmOnly =
        withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine"),
                                         sampleEnrichment(ChannelType::deezer, std::nullopt, "Other")});
    auto deezerOnly =
        withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::deezer, std::nullopt, "Other")});
    auto endless = sampleListen();
    // Infinity has no whole number of seconds, so the length must be absent and the rest of the
    // payload unaffected.
    endless.track.duration = std::numeric_limits<double>::infinity();
    const std::vector<PayloadCase> cases{
        {"bare", sampleListen(), {{"Massive Attack"}, "Teardrop", std::nullopt, std::nullopt, 1700000000}},
        {"artists not split",
         several,
         {{"Massive Attack & Elizabeth Fraser"}, "Teardrop", std::nullopt, std::nullopt, 1700000000}},
        {"album from Last.fm",
         lastfmOnly,
         {{"Massive Attack"}, "Teardrop", "Mezzanine", std::nullopt, 1700000000}},
        {"album of another service unused",
         deezerOnly,
         {{"Massive Attack"}, "Teardrop", std::nullopt, std::nullopt, 1700000000}},
        {"endless length left out",
         endless,
         {{"Massive Attack"}, "Teardrop", std::nullopt, std::nullopt, 1700000000}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(MalojaScrobblePayload::from(testCase.listen), testCase.payload) << testCase.name;
    }
    EXPECT_EQ(MalojaScrobblePayload({.artists = {"A"}, .title = "T"}).requestJSON("k").dump(),
              R"({"key":"k","artists":["A"],"title":"T"})");
}

// `answers` are served in turn, one for each attempt. An empty `error` means the submission must
// succeed, and `requestCount` includes the retries.
struct AnswerCase {
    std::string name;
    std::vector<Answer> answers;
    std::optional<MalojaError> error;
    std::size_t requestCount = 1;
};

// Walks through answers that succeed, report a failure inside a 2xx, cannot be decoded, or carry
// an error status. The request counts separate statuses that are retried (429, 500, 503) from
// those that are final at once (400, 401, 501).
TEST_F(MalojaAPITest, TheServersAnswersBecomeSuccessOrErrors) {
    const auto unknown = MalojaError::apiError(0, "Unknown error");
    const auto down = MalojaError(Case::serviceOffline);
    // Five queued answers cover the first attempt and four retries. "offline once" queues a single
    // 500, so its second attempt gets the server's ordinary answer and succeeds.
    const std::vector<AnswerCase> cases{
        {"no status", {{200, "{}"}}, std::nullopt},
        {"success with warnings",
         {{200, R"({"status":"success","warnings":[{"type":"mbid","desc":"odd"}]})"}},
         std::nullopt},
        {"status in another case", {{200, R"({"status":"Error"})"}}, std::nullopt},
        {"key error",
         {{200, R"({"status":"failure","error":{"type":"invalid_Key"}})"}},
         MalojaError(Case::invalidApiKey)},
        {"auth error",
         {{200, R"({"status":"error","error":{"type":"AUTHENTICATION","desc":"x"}})"}},
         MalojaError(Case::invalidApiKey)},
        {"failure without reason", {{200, R"({"status":"failure"})"}}, unknown},
        {"top-level reason",
         {{200, R"({"status":"error","error":{"type":"other"},"desc":"top"})"}},
         MalojaError::apiError(0, "top")},
        {"inner reason first",
         {{200, R"({"status":"error","error":{"type":"other","desc":"inner"},"desc":"top"})"}},
         MalojaError::apiError(0, "inner")},
        {"body not JSON",
         {{200, "OK"}},
         MalojaError::networkError(
             HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::other)))},
        {"status not text",
         {{200, R"({"status":5})"}},
         MalojaError::networkError(
             HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::other)))},
        {"empty body",
         {{200, ""}},
         MalojaError::networkError(
             HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::other)))},
        {"unauthorised", {{401, "{}"}}, MalojaError(Case::invalidApiKey)},
        {"bad request",
         {{400, "{}"}},
         MalojaError::apiError(400, "Response status code was unacceptable: 400.")},
        {"not implemented",
         {{501, "{}"}},
         MalojaError::apiError(501, "Response status code was unacceptable: 501.")},
        {"rate limited after the retries",
         {{429, ""}, {429, ""}, {429, ""}, {429, ""}, {429, ""}},
         MalojaError(Case::rateLimitExceeded),
         5},
        {"offline after the retries", {{503, ""}, {503, ""}, {503, ""}, {503, ""}, {503, ""}}, down, 5},
        {"offline once", {{500, ""}}, std::nullopt, 2},
    };
    for (const auto& testCase : cases) {
        server.queue(testCase.answers);
        // The server keeps the requests of all earlier rows, so each row counts from here. A wrong
        // count also warns that unused answers may have spilled into the next row.
        const auto before = server.requests().size();
        EXPECT_EQ(failureOf([&] { api.submitScrobble(server.baseUrl(), apiKey, payload()); }), testCase.error)
            << testCase.name;
        EXPECT_EQ(server.requests().size() - before, testCase.requestCount) << testCase.name;
    }
}

// Nothing is queued, so the server itself rejects the key.
TEST_F(MalojaAPITest, AWrongKeyIsInvalid) {
    EXPECT_EQ(failureOf([&] { api.submitScrobble(server.baseUrl(), "wrong", payload()); }),
              MalojaError(Case::invalidApiKey));
    // The server's answer is logged before the mapped case, and no other error line may appear.
    EXPECT_THAT(
        logged(platform::SystemLogLevel::error),
        ElementsAre(R"(Maloja server response: {"status":"failure","error":{"type":"authentication_fail",)"
                    R"("desc":"Invalid or missing authentication"}})",
                    "Scrobble submission failed: invalidApiKey"));
}

// The three answers take different routes to the log: an error status, the reason inside `error`,
// and the top-level reason. The key has to be hidden on each.
TEST_F(MalojaAPITest, AServerEchoingTheKeyIsLoggedWithoutItAndCut) {
    const std::vector<Answer> echoes{
        {400, answerEchoing(apiKey)},
        {200, R"({"status":"failure","error":{"desc":"bad key )" + apiKey + R"("}})"},
        {200, R"({"status":"error","desc":"bad key )" + apiKey + R"("})"},
    };
    for (const auto& echo : echoes) {
        SCOPED_TRACE(echo.body.substr(0, 40));
        // A fresh capture for each answer keeps the lines of earlier ones out of the check.
        platform::ScopedCapturingSystemLog log;
        server.queue({echo});

        EXPECT_TRUE(failureOf([&] { api.submitScrobble(server.baseUrl(), apiKey, payload()); }));

        // Takes entries of every category and level, unlike logged(), so a key leaked by another
        // layer would be caught too.
        std::vector<std::string> lines;
        for (const auto& entry : log.entries())
            lines.push_back(entry.message);
        expectHiddenAndCut(lines, apiKey);
    }
}

// The single expected line shows that a failure inside a 2xx logs its code and message but not the
// raw server response.
TEST_F(MalojaAPITest, AFailureReportedInASuccessfulAnswerIsLoggedWithItsValues) {
    server.queue({{200, R"({"status":"failure"})"}});
    failureOf([&] { api.submitScrobble(server.baseUrl(), apiKey, payload()); });
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre(R"(Scrobble submission failed: apiError(code: 0, message: "Unknown error"))"));
}

TEST_F(MalojaAPITest, AnUnreachableServerIsANetworkError) {
    std::string unreachable;
    {
        // The server lives just long enough to lend its address; once the block ends, nothing
        // answers there.
        platform::TestHttpServer closed;
        unreachable = closed.baseUrl();
    }
    const auto error = failureOf([&] { api.submitScrobble(unreachable, apiKey, payload()); });
    // Stops the test here if nothing was thrown, since the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::networkError);
    // Four recorded waits mean that a failed connection is retried as often as a 429 or 503, with
    // one wait before each retry.
    EXPECT_EQ(environment.clock().sleeps().size(), 4u);
}

// No server runs for this test, so a client that really sent the scrobble would throw.
TEST(MalojaClient, TheTestValueSucceedsWithoutARequest) {
    EXPECT_NO_THROW(MalojaClientKey::testValue().submitScrobble("http://127.0.0.1:1", "key", {}, {}));
}

// An apiError is classified by its code: 501 may be retried later, although MalojaAPI itself sends
// it once, while 0 and 422 are permanent. Faults that call for a new key or server setting are
// needsUser.
TEST(MalojaError, PassingFaultsAreRetriedWhileRefusalsAndKeyFaultsStopTheEntry) {
    using enum PublishFailureKind;
    const auto unreachable =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::cannotConnectToHost));
    expectFailureKinds<MalojaError>({
        {MalojaError::networkError(unreachable), retry},
        {MalojaError(Case::serviceOffline), retry},
        {MalojaError::apiError(501, "Not Implemented"), retry},
        {MalojaError(Case::rateLimitExceeded), rateLimited},
        {MalojaError::apiError(0, "Unknown error"), permanent},
        {MalojaError::apiError(422, "Unprocessable"), permanent},
        {MalojaError(Case::invalidApiKey), needsUser},
        {MalojaError(Case::notAuthenticated), needsUser},
        {MalojaError(Case::notConfigured), needsUser},
    });
}

// The text keys do not follow the case names throughout: notConfigured uses "unavailable" and
// notAuthenticated uses "missingAPIKey". Renaming a case must therefore leave its key alone.
TEST(MalojaError, EveryCaseHasItsKeyAndEnglishText) {
    const auto transport =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    expectErrorTexts<MalojaError>({
        {MalojaError::apiError(0, "Unknown error"), "channel.error.maloja.apiError",
         "Maloja API error 0: Unknown error"},
        {MalojaError::networkError(transport), "channel.error.maloja.networkError",
         "Network error: The request timed out."},
        {MalojaError(Case::notConfigured), "channel.error.maloja.unavailable",
         "Maloja channel has not been configured"},
        {MalojaError(Case::notAuthenticated), "channel.error.maloja.missingAPIKey",
         "No API key configured for Maloja"},
        {MalojaError(Case::invalidApiKey), "channel.error.maloja.invalidAPIKey", "Maloja API key is invalid"},
        {MalojaError(Case::rateLimitExceeded), "channel.error.maloja.rateLimited",
         "Maloja rate limit exceeded"},
        {MalojaError(Case::serviceOffline), "channel.error.maloja.serviceOffline",
         "Maloja service is temporarily offline"},
    });
}

} // namespace
} // namespace orvell
