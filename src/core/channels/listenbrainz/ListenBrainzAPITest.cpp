/*
 * Drives the ListenBrainz client against a local test server and checks three things: the requests
 * it sends, the ListenBrainzError it throws and the lines it logs. Submissions go to the test
 * server's own submit endpoint, which judges each body itself unless a test has queued answers;
 * the other endpoints reply from scripts set in the test. A fake environment supplies the time and
 * records the waits between retries, so rate-limit pauses and retries are checked without waiting.
 * Requests and log lines pile up within one test, so tests with several cases compare counts
 * before and after, or look at the last request.
 */
#include "core/channels/listenbrainz/ListenBrainzAPI.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/http/testing/RawReplyServer.h"
#include "platform/log/CapturingSystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::Contains;
using testing::ElementsAre;
using Case = ListenBrainzError::Case;
using Answer = ListenBrainzTestServer::Answer;

// Handed to the test server as the token it accepts. Two tests spell out the header "Token
// secret-token", so a change of value has to reach them too.
const std::string token = "secret-token";

// Runs the operation and returns the ListenBrainzError it threw, or nothing when it succeeded, so
// a test can use the result directly as a success check.
template <class Operation>
std::optional<ListenBrainzError> failureOf(Operation&& operation) {
    // The qualified name is needed: plain lookup would meet this wrapper first, whose template
    // parameter is the operation and not the error type.
    return orvell::failureOf<ListenBrainzError>(std::forward<Operation>(operation));
}

// Member order matters here. The client reads the clock and date dependencies when it is built, so
// the environment has to come before it. The scripted endpoints precede the server whose routes
// use their handlers, and therefore outlive it on destruction.
class ListenBrainzAPITest : public testing::Test {
protected:
    // Routes every endpoint except submit-listens, which the ListenBrainz test server brings along
    // with its own checks of token and body.
    ListenBrainzAPITest() {
        server.http().server().Get("/1/validate-token", validate.handler());
        server.http().server().Post("/1/feedback/recording-feedback", feedback.handler());
        // The ".+" also spans a slash, so a user name such as "DJ Shadow/ME" matches whether the
        // path is compared encoded or decoded.
        server.http().server().Get(R"(/1/feedback/user/.+/get-feedback-for-recording/)",
                                   getFeedback.handler());
        server.http().server().Get(R"(/1/user/.+/listens)", listens.handler());
        server.http().server().Post("/1/delete-listen", deletion.handler());
        server.http().server().Get("/1/metadata/lookup/", lookup.handler());
    }

    std::vector<platform::RecordedHttpRequest> requests() const { return server.http().requests(); }

    // Keeps the order of logging and drops other categories and levels. A test using ElementsAre
    // on the result therefore pins the client's full sequence at that level, while Contains
    // tolerates lines from earlier calls.
    std::vector<std::string> logged(platform::SystemLogLevel level) const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == ListenBrainzAPI::logCategory && entry.level == level) {
                messages.push_back(entry.message);
            }
        }
        return messages;
    }

    ClientTestEnvironment environment;
    platform::ScopedCapturingSystemLog systemLog;
    ScriptedEndpoint validate, feedback, getFeedback, listens, deletion, lookup;
    ListenBrainzTestServer server{token};
    // The extra slashes check that the base URL is trimmed: the targets expected below begin with
    // a single "/1/".
    ListenBrainzAPI api{server.baseUrl() + "///"};
};

TEST_F(ListenBrainzAPITest, SubmitsAFinishedListenAsTheServerExpectsIt) {
    api.submitListen(sampleListen(), token);

    const auto accepted = server.accepted();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0]["listen_type"], "single");
    EXPECT_EQ(accepted[0]["payload"][0]["listened_at"], 1700000000);
    const auto request = requests().at(0);
    EXPECT_EQ(request.target, "/1/submit-listens");
    EXPECT_EQ(request.headers.value("Authorization"), "Token secret-token");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    // Exactly two info lines are allowed, one before the request and one after success. Both carry
    // the prefix of the listen's track.
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre(sampleListenPrefix() + "Submitting single listen(s)...",
                            sampleListenPrefix() + "Listen(s) submitted"));
}

TEST_F(ListenBrainzAPITest, SubmitsNowPlayingAndImportsInTheirOwnShapes) {
    api.submitNowPlaying(sampleListen(), token);
    // Uses the general entry point, since an import has no convenience method. With no track ID
    // given, its log line is expected without a prefix.
    api.submitListens({.listenType = ListenPayload::ListenType::import,
                       .payload = {makeListen(sampleListen(), true), makeListen(sampleListen(), true)}},
                      token, std::nullopt);

    const auto accepted = server.accepted();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0]["listen_type"], "playing_now");
    // A now-playing listen has no finishing time yet, so the key has to be absent rather than zero
    // or null.
    EXPECT_FALSE(accepted[0]["payload"][0].contains("listened_at"));
    EXPECT_EQ(accepted[1]["listen_type"], "import");
    EXPECT_EQ(accepted[1]["payload"].size(), 2u);
    EXPECT_THAT(logged(platform::SystemLogLevel::info), Contains("Submitting import listen(s)..."));
}

// One row of the submission table. `code` is the HTTP status for apiError and 0 for the other
// cases; `requestCount` includes the first attempt, so 1 means no retry.
struct AnswerCase {
    std::string name;
    std::vector<Answer> answers;
    Case error;
    std::int64_t code;
    std::size_t requestCount;
};

TEST_F(ListenBrainzAPITest, ServerAnswersToASubmissionBecomeErrors) {
    const Answer badRequest{400, {}, R"({"code": 400, "error": "Invalid listen"})"};
    // Separates temporary failures from final ones. 500, 502, 503 and 504 are tried five times and
    // end as serviceOffline, which is why those rows queue five answers. 501 is also a 5xx status
    // but is final after one request, as are the 4xx answers. A 200 without a body is no success,
    // because the client expects a status in it.
    const std::vector<AnswerCase> cases{
        {"bad request", {badRequest}, Case::apiError, 400, 1},
        {"unauthorised", {{401}}, Case::invalidToken, 0, 1},
        {"forbidden", {{403}}, Case::apiError, 403, 1},
        {"rate limited, not retried",
         {{429, {{"X-RateLimit-Reset-In", "30"}}}},
         Case::rateLimitExceeded,
         0,
         1},
        {"internal error", {{500}, {500}, {500}, {500}, {500}}, Case::serviceOffline, 0, 5},
        {"bad gateway", {{502}, {502}, {502}, {502}, {502}}, Case::serviceOffline, 0, 5},
        {"unavailable", {{503}, {503}, {503}, {503}, {503}}, Case::serviceOffline, 0, 5},
        {"gateway time-out", {{504}, {504}, {504}, {504}, {504}}, Case::serviceOffline, 0, 5},
        {"not implemented", {{501}}, Case::apiError, 501, 1},
        {"success without a body", {{200}}, Case::invalidResponse, 0, 1},
    };
    for (const auto& testCase : cases) {
        // Each row needs its own client: the 429 row starts a pause inside the client, and a
        // shared one would refuse the following rows without sending anything.
        ListenBrainzAPI fresh(server.baseUrl());
        server.queueAnswers(testCase.answers);
        // The server keeps the requests of earlier rows, so only the difference belongs to this
        // one.
        const auto before = requests().size();

        const auto error = failureOf([&] { fresh.submitListen(sampleListen(), token); });

        ASSERT_TRUE(error) << testCase.name;
        EXPECT_EQ(error->errorCase(), testCase.error) << testCase.name;
        EXPECT_EQ(error->code(), testCase.code) << testCase.name;
        EXPECT_EQ(requests().size() - before, testCase.requestCount) << testCase.name;
    }
    // Queued answers stand in for the server's own handling, so not even the 200 row leaves an
    // accepted listen.
    EXPECT_TRUE(server.accepted().empty());
}

TEST_F(ListenBrainzAPITest, AFailedSubmissionLogsTheServersAnswerAndTheError) {
    server.queueAnswers({{400, {}, R"({"code":400,"error":"Invalid listen"})"}});

    const auto error = failureOf([&] { api.submitListen(sampleListen(), token); });

    ASSERT_TRUE(error);
    // The error carries the client's own wording for the status. The server's text "Invalid
    // listen" appears only in the log, checked below.
    EXPECT_EQ(error->message(), "Response status code was unacceptable: 400.");
    EXPECT_STREQ(error->what(), "ListenBrainz API error 400: Response status code was unacceptable: 400.");
    // The raw answer is logged first and the resulting error second, both under the track's
    // prefix.
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre(sampleListenPrefix() +
                                R"(ListenBrainz server response: {"code":400,"error":"Invalid listen"})",
                            sampleListenPrefix() + "Listen submission failed: " + error->what()));
}

TEST_F(ListenBrainzAPITest, AServerEchoingTheTokenIsLoggedWithoutItAndCut) {
    // Since the client logs the body of a refused submission, an answer repeating the token would
    // carry it into the log.
    server.queueAnswers({{400, {}, answerEchoing(token)}});

    EXPECT_TRUE(failureOf([&] { api.submitListen(sampleListen(), token); }));

    expectHiddenAndCut(logged(platform::SystemLogLevel::error), token);
}

// No answers are queued here, so the refusals come from the test server's own validation of each
// payload.
TEST_F(ListenBrainzAPITest, ABodyThatAListenBrainzServerRefusesComesBackAsABadRequest) {
    const auto finished = makeListen(sampleListen(), true);
    const auto playing = makeListen(sampleListen(), false);
    // A copy of the valid finished listen with only the artist emptied, so that nothing else can
    // cause the refusal.
    auto nameless = finished;
    nameless.trackMetadata.artistName.clear();
    const std::vector<std::pair<std::string, ListenPayload>> refused{
        {"single without time", {.listenType = ListenPayload::ListenType::single, .payload = {playing}}},
        {"now playing with time",
         {.listenType = ListenPayload::ListenType::playingNow, .payload = {finished}}},
        {"two singles", {.listenType = ListenPayload::ListenType::single, .payload = {finished, finished}}},
        {"no listen", {.listenType = ListenPayload::ListenType::import, .payload = {}}},
        {"empty artist", {.listenType = ListenPayload::ListenType::single, .payload = {nameless}}},
    };
    // One client can serve all rows because a 400 starts no pause; otherwise the second row would
    // end as rateLimitExceeded instead of apiError.
    for (const auto& [name, payload] : refused) {
        const auto error = failureOf([&] { api.submitListens(payload, token, std::nullopt); });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->errorCase(), Case::apiError) << name;
        EXPECT_EQ(error->code(), 400) << name;
    }
    EXPECT_TRUE(server.accepted().empty());
}

TEST_F(ListenBrainzAPITest, AWrongTokenIsRefusedByTheServer) {
    EXPECT_EQ(failureOf([&] { api.submitListen(sampleListen(), "other-token"); })->errorCase(),
              Case::invalidToken);
}

TEST_F(ListenBrainzAPITest, NoContentIsASuccessfulSubmission) {
    // 204 promises no body, so its absence is accepted here, whereas a 200 without a body counts
    // as invalidResponse.
    server.queueAnswers({{204}});
    EXPECT_FALSE(failureOf([&] { api.submitNowPlaying(sampleListen(), token); }));
}

TEST_F(ListenBrainzAPITest, ATokenThatCouldForgeHeadersIsRefusedBeforeAnyRequest) {
    // The first value would end the Authorization line and add a header of its own. The others
    // show that a lone line feed and even a tab are refused as well.
    for (const std::string forged : {"secret\r\nX-Injected: 1", "secret\n", "secret\t"}) {
        // Validation, submission and feedback are each tried, because the check has to hold for
        // every kind of request and not just for submissions.
        EXPECT_EQ(failureOf([&] { api.validateToken(forged); })->errorCase(), Case::invalidToken);
        EXPECT_EQ(failureOf([&] { api.submitListen(sampleListen(), forged); })->errorCase(),
                  Case::invalidToken);
        EXPECT_EQ(failureOf([&] { api.getFeedback("alice", "mbid", forged, std::nullopt); })->errorCase(),
                  Case::invalidToken);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ListenBrainzAPITest, AnUnreachableServerIsANetworkErrorAfterTheRetries) {
    std::string unreachable;
    {
        // The server lives only for this block. Its address stays well formed afterwards, but
        // nothing listens there, so connecting fails at once.
        platform::TestHttpServer closed;
        unreachable = closed.baseUrl();
    }
    ListenBrainzAPI offline(unreachable);

    const auto error = failureOf([&] { offline.submitListen(sampleListen(), token); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::networkError);
    EXPECT_EQ(error->underlying()->transportError()->code(), platform::HttpErrorCode::cannotConnectToHost);
    // Four recorded waits lie between five attempts, the same number as for a 503 answer.
    EXPECT_EQ(environment.clock().sleeps().size(), 4u);
}

// A reply cut off in its header is no answer: the submission is tried again within the same call,
// and a server that keeps cutting it off is a network error, never an empty success.
TEST_F(ListenBrainzAPITest, AReplyCutOffInItsHeaderIsRetriedAsALostConnection) {
    // Ends inside a header value, before the blank line that closes the header block, although the
    // status line already says 200.
    const std::string cutOff = "HTTP/1.1 200 OK\r\nContent-Type: appl";
    {
        // The second reply is complete: its body {"status": "ok"} is 16 bytes long, matching
        // Content-Length. The call thus succeeds on its second attempt.
        platform::RawReplyServer flaky(
            {cutOff, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n{\"status\": \"ok\"}"});
        ListenBrainzAPI api(flaky.url());
        EXPECT_FALSE(failureOf([&] { api.submitListen(sampleListen(), token); }));
        EXPECT_EQ(flaky.received().size(), 2u);
    }
    // Five cut-off replies, one for each attempt a submission makes.
    platform::RawReplyServer broken(std::vector<std::string>(5, cutOff));
    ListenBrainzAPI api(broken.url());
    const auto error = failureOf([&] { api.submitListen(sampleListen(), token); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::networkError);
    // Differs from the unreachable server's cannotConnectToHost: here the connection was made and
    // then lost.
    EXPECT_EQ(error->underlying()->transportError()->code(), platform::HttpErrorCode::networkConnectionLost);
    EXPECT_EQ(broken.received().size(), 5u);
}

TEST_F(ListenBrainzAPITest, ARateLimitedSubmissionPausesAllSubmissionsForTheLongerHeader) {
    // The two headers disagree on purpose. The longer wait of 120 s has to win over 30 s.
    server.queueAnswers({{429, {{"Retry-After", "120"}, {"X-RateLimit-Reset-In", "30"}}}});

    EXPECT_EQ(failureOf([&] { api.submitListen(sampleListen(), token); })->errorCase(),
              Case::rateLimitExceeded);
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains(sampleListenPrefix() + "Rate-limited, pausing ListenBrainz submissions for 120s"));

    // One second before the end the pause still holds, and it covers now-playing submissions
    // although a finished listen triggered it.
    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(119));
    EXPECT_EQ(failureOf([&] { api.submitNowPlaying(sampleListen(), token); })->errorCase(),
              Case::rateLimitExceeded);
    // Still only the rate-limited request: the second submission was refused inside the client.
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains(sampleListenPrefix() + "ListenBrainz rate-limited, skipping submission"));

    // The pause ends at exactly 120 s, not one second later.
    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(120));
    api.submitNowPlaying(sampleListen(), token);
    EXPECT_EQ(server.accepted().size(), 1u);
}

TEST_F(ListenBrainzAPITest, WithoutRateLimitHeadersThePauseIsAMinute) {
    server.queueAnswers({{429}});
    // Catches the expected rateLimitExceeded; only the pause it leaves behind matters here.
    failureOf([&] { api.submitListen(sampleListen(), token); });
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains(sampleListenPrefix() + "Rate-limited, pausing ListenBrainz submissions for 60s"));

    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(59));
    // Being refused at 59 s must not prolong the pause, or the submission at 60 s would fail too.
    EXPECT_TRUE(failureOf([&] { api.submitListen(sampleListen(), token); }));
    environment.setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(60));
    EXPECT_FALSE(failureOf([&] { api.submitListen(sampleListen(), token); }));
}

TEST_F(ListenBrainzAPITest, ARateLimitOnFeedbackDoesNotPauseSubmissions) {
    // Ten minutes are requested, yet the submission below goes through with the clock unmoved,
    // since only rate-limited submissions start a pause.
    feedback.answer({{429, {{"Retry-After", "600"}}}});

    EXPECT_EQ(failureOf([&] { api.submitFeedback("mbid-1", 1, token, std::nullopt); })->errorCase(),
              Case::rateLimitExceeded);
    api.submitListen(sampleListen(), token);

    EXPECT_EQ(server.accepted().size(), 1u);
    // Without a track ID the log line is prefixed with the recording's MBID instead.
    EXPECT_THAT(
        logged(platform::SystemLogLevel::error),
        Contains("[mbid-1] Feedback submission failed: " + std::string("ListenBrainz rate limit exceeded")));
}

// An empty `username` means the row expects a failure; `error` is read only then.
struct ValidationCase {
    std::string name;
    Answer answer;
    std::optional<std::string> username;
    Case error = Case::apiError;
};

TEST_F(ListenBrainzAPITest, TokenValidationReadsTheUserNameOrSaysWhyNot) {
    // A verdict of false wins over a user name that is present, while a missing verdict makes the
    // answer unreadable rather than the token invalid. Surrounding blanks in a name are kept, but
    // a name of blanks alone is refused.
    const std::vector<ValidationCase> cases{
        {"valid", {200, {}, R"({"code": 200, "valid": true, "user_name": "alice"})"}, "alice"},
        {"name with blanks kept", {200, {}, R"({"valid": true, "user_name": " bob "})"}, " bob "},
        {"blank name",
         {200, {}, R"({"valid": true, "user_name": " \n "})"},
         std::nullopt,
         Case::invalidResponse},
        {"no name", {200, {}, R"({"valid": true})"}, std::nullopt, Case::invalidResponse},
        {"not valid",
         {200, {}, R"({"valid": false, "user_name": "alice"})"},
         std::nullopt,
         Case::invalidToken},
        {"no verdict", {200, {}, R"({"user_name": "alice"})"}, std::nullopt, Case::invalidResponse},
        {"unauthorised", {401, {}, R"({"code": 401})"}, std::nullopt, Case::invalidToken},
        {"offline, not retried", {503}, std::nullopt, Case::serviceOffline},
    };
    for (const auto& testCase : cases) {
        validate.answer({testCase.answer});
        const auto before = requests().size();
        std::optional<std::string> username;
        const auto error = failureOf([&] { username = api.validateToken(token); });
        EXPECT_EQ(username, testCase.username) << testCase.name;
        if (!testCase.username) {
            ASSERT_TRUE(error) << testCase.name;
            EXPECT_EQ(error->errorCase(), testCase.error) << testCase.name;
        }
        // One request even for the 503 row: validation is not retried, unlike submissions.
        EXPECT_EQ(requests().size() - before, 1u) << testCase.name;
    }
    EXPECT_EQ(requests().back().headers.value("Authorization"), "Token secret-token");
    // The log shows the HTTP failure's own text, although the thrown error is serviceOffline.
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                Contains("Token validation failed: Response status code was unacceptable: 503."));
}

// Both optionals empty is a valid outcome: the user has stored no score and nothing failed.
struct FeedbackCase {
    std::string name;
    Answer answer;
    std::optional<std::int64_t> score;
    std::optional<Case> error;
};

TEST_F(ListenBrainzAPITest, GetFeedbackReadsTheFirstScoreAndTakesA404AsNone) {
    const std::vector<FeedbackCase> cases{
        {"loved", {200, {}, R"({"feedback": [{"score": 1}, {"score": 0}], "count": 2})"}, 1, std::nullopt},
        {"none stored", {200, {}, R"({"feedback": []})"}, std::nullopt, std::nullopt},
        {"not found", {404}, std::nullopt, std::nullopt},
        {"offline", {500}, std::nullopt, Case::serviceOffline},
        {"score not an integer",
         {200, {}, R"({"feedback": [{"score": "1"}]})"},
         std::nullopt,
         Case::invalidResponse},
    };
    for (const auto& testCase : cases) {
        getFeedback.answer({testCase.answer});
        std::optional<std::int64_t> score;
        // The name holds a blank and a slash to test the encoding. Left as it is, the slash would
        // split the name into two path segments; it has to arrive as %2F.
        const auto error =
            failureOf([&] { score = api.getFeedback("DJ Shadow/ME", "mbid-1", token, std::nullopt); });
        EXPECT_EQ(score, testCase.score) << testCase.name;
        EXPECT_EQ(error ? std::optional(error->errorCase()) : std::nullopt, testCase.error) << testCase.name;
    }
    const auto request = requests().back();
    EXPECT_EQ(request.target,
              "/1/feedback/user/DJ%20Shadow%2FME/get-feedback-for-recording/?recording_mbid=mbid-1");
    // One request per row, so the 500 was not retried either.
    EXPECT_EQ(requests().size(), cases.size());
    EXPECT_THAT(logged(platform::SystemLogLevel::info), Contains("[mbid-1] No feedback found (404)"));
}

TEST_F(ListenBrainzAPITest, RecentListensComeBackInTheServersOrder) {
    // The newer listen comes first and has to stay there. The first entry also has fields the
    // client does not return, and the second lacks them, so neither may matter.
    listens.answer({{200, {}, R"({"payload": {"count": 2, "listens": [
        {"listened_at": 1700000001, "recording_msid": "msid-b", "inserted_at": 5,
         "track_metadata": {"track_name": "B", "artist_name": "Y", "additional_info": {}}},
        {"listened_at": 1700000000, "recording_msid": "msid-a",
         "track_metadata": {"track_name": "A", "artist_name": "X"}}]}})"}});

    const auto result = api.fetchRecentListens("alice", 1699999998, 1700000002, 5, token);

    EXPECT_THAT(result, ElementsAre(ListenInfo{1700000001, "msid-b", "B", "Y"},
                                    ListenInfo{1700000000, "msid-a", "A", "X"}));
    EXPECT_EQ(requests().back().target, "/1/user/alice/listens?min_ts=1699999998&max_ts=1700000002&count=5");

    // This listen has no recording_msid. One such entry fails the whole fetch instead of being
    // skipped.
    listens.answer({{200, {}, R"({"payload": {"listens": [
        {"listened_at": 1, "track_metadata": {"track_name": "A", "artist_name": "X"}}]}})"}});
    EXPECT_EQ(failureOf([&] { api.fetchRecentListens("alice", 0, 2, 5, token); })->errorCase(),
              Case::invalidResponse);

    // An empty list is a success. The answer has no "count", so the logged 0 cannot come from that
    // field.
    listens.answer({{200, {}, R"({"payload": {"listens": []}})"}});
    EXPECT_TRUE(api.fetchRecentListens("alice", 0, 2, 5, token).empty());
    EXPECT_THAT(logged(platform::SystemLogLevel::info), Contains("Fetched 0 listens"));
}

TEST_F(ListenBrainzAPITest, FeedbackAndDeletionPostTheirBodies) {
    feedback.answer({{200, {}, R"({"status": "ok"})"}});
    deletion.answer({{200, {}, R"({"status": "ok"})"}});
    const auto trackID = sampleListen().listen.id;

    api.submitFeedback("mbid-1", 1, token, trackID);
    api.deleteListen(1700000000, "msid-1", token, trackID);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // Compared as parsed JSON, so key order and spacing are free.
    EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"recording_mbid": "mbid-1", "score": 1})"));
    EXPECT_EQ(json::parse(sent[1].body),
              json::parse(R"({"listened_at": 1700000000, "recording_msid": "msid-1"})"));
    // With a track ID given, its prefix replaces the one made from the MBID or MSID.
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre(sampleListenPrefix() + "Submitting feedback: 1",
                            sampleListenPrefix() + "Feedback submitted",
                            sampleListenPrefix() + "Deleting listen at 1700000000 with MSID msid-1",
                            sampleListenPrefix() + "Listen deleted"));
}

TEST_F(ListenBrainzAPITest, ActionsAreRetriedAsUserActions) {
    deletion.answer({{503}});

    EXPECT_EQ(failureOf([&] { api.deleteListen(1700000000, "msid-1", token, std::nullopt); })->errorCase(),
              Case::serviceOffline);
    // The first attempt and three retries, one attempt fewer than a submission gets.
    EXPECT_EQ(requests().size(), 4u);
    // Logged once, after the last attempt, and not for each retry.
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre("[msid-1] Delete listen failed: ListenBrainz service is temporarily offline"));

    // Status 200 alone is not enough: the body must have "status", and "result" does not replace
    // it.
    deletion.answer({{200, {}, R"({"result": "ok"})"}});
    EXPECT_EQ(failureOf([&] { api.deleteListen(1700000000, "msid-1", token, std::nullopt); })->errorCase(),
              Case::invalidResponse);
}

TEST_F(ListenBrainzAPITest, MetadataLookupSendsTheNamesAsQueryValues) {
    lookup.answer(
        {{200,
          {},
          R"({"recording_mbid": "mbid-1", "release_name": "Bookends", "artist_credit_name": "S&G"})"}});

    EXPECT_EQ(api.metadataLookup("Simon & Garfunkel", "Mrs. Robinson", token, std::nullopt),
              (MetadataLookupResult{"mbid-1", "Bookends"}));
    const auto request = requests().back();
    // The ampersand has to arrive as %26; a bare one would end artist_name after "Simon ". The log
    // line below keeps the readable names.
    EXPECT_EQ(request.target,
              "/1/metadata/lookup/?artist_name=Simon%20%26%20Garfunkel&recording_name=Mrs.%20Robinson");
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains("Looking up metadata for Simon & Garfunkel \u2013 Mrs. Robinson"));

    // An empty object means no match and gives an empty result, not invalidResponse.
    lookup.answer({{200, {}, "{}"}});
    EXPECT_EQ(api.metadataLookup("A", "B", token, std::nullopt), std::nullopt);
    EXPECT_THAT(logged(platform::SystemLogLevel::info), Contains("No metadata match found"));
}

} // namespace
} // namespace orvell
