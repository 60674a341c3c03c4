/*
 * Checks the Last.fm client against a test server that verifies signatures, sessions and tokens. A
 * test either lets the server answer by its own rules or queues raw answers for one method, then
 * looks at the recorded calls, the error that came back and the log lines. Two kinds of failure
 * run through the tests: logins and track lookups pass on the HTTP error as it is, while
 * scrobbles, now playing, love, unlove and session checks turn it into a Last.fm error. Without an
 * API key, all of them give the Last.fm error.
 */
#include "core/channels/lastfm/LastFMAPI.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/LastFMTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using Case = LastFMError::Case;
using Answer = LastFMTestServer::Answer;
using Parameters = LastFMAPI::Parameters;

const std::string apiKey = "test-api-key";
const std::string apiSecret = "test-shared-secret";
// The session the server accepts without a login, so most tests can call signed methods directly.
// Other session keys are refused with 403 and error 9.
const std::string sessionKey{LastFMTestServer::defaultSessionKey};

// Fixes the error type, so that tests name only the operation. The qualified call reaches the
// shared helper in the enclosing namespace and not this template, whose own template argument is
// the operation.
template <class Operation>
std::optional<LastFMError> failureOf(Operation&& operation) {
    return orvell::failureOf<LastFMError>(std::forward<Operation>(operation));
}

// The counterpart for logins and track lookups, whose failures keep their HTTP status and kind.
template <class Operation>
std::optional<HttpRequestError> requestFailureOf(Operation&& operation) {
    return orvell::failureOf<HttpRequestError>(std::forward<Operation>(operation));
}

// The members are built in the order they are declared: the server has to exist before the client,
// whose initialiser reads the server's origin.
class LastFMAPITest : public testing::Test {
protected:
    LastFMAPITest() { diagnostics.start(); }

    // The lines of the API in the system log, at `level`.
    std::vector<std::string> logged(platform::SystemLogLevel level) const {
        std::vector<std::string> messages;
        for (const auto& entry : diagnostics.systemLogEntries()) {
            // The category keeps lines of other components out, since many tests compare the whole
            // list in order.
            if (entry.category == LastFMAPI::logCategory && entry.level == level)
                messages.push_back(entry.message);
        }
        return messages;
    }

    // Every text either log holds.
    std::vector<std::string> allLogText() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.systemLogEntries())
            texts.push_back(entry.message);
        for (const auto& entry : diagnostics.entries())
            texts.push_back(entry.text);
        return texts;
    }

    // Fails the test when the method was called more or less often than once. It returns a value,
    // so it cannot use a fatal assertion; with no call it gives empty parameters, and a later at()
    // throws instead of reading past the end.
    Parameters onlyCall(std::string_view method) const {
        const auto calls = server.calls(method);
        EXPECT_EQ(calls.size(), 1u) << method;
        return calls.empty() ? Parameters{} : calls.front().parameters;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    ClientTestEnvironment environment;
    LastFMTestServer server{apiKey, apiSecret};
    // The base URL ends in a slash on purpose: requests must still go to /2.0/ and not to a path
    // with a double slash.
    LastFMAPI api{apiKey, apiSecret, server.origin() + "/"};
};

// The expected digests are literals, because a value computed with the client's own code would
// repeat its mistakes. The parameters are listed in descending order of name, while the signed
// text runs in ascending order and ends with the secret.
TEST_F(LastFMAPITest, SignsLikeLastFM) {
    // Both digests computed independently over the texts in the comments.
    // "api_keytest-api-keymethodauth.getSessiontokentest-tokentest-shared-secret"
    EXPECT_EQ(api.signature({{"token", "test-token"}, {"method", "auth.getSession"}, {"api_key", apiKey}}),
              "66979c65d39e148d1bfd0e1dac411a05");
    // "album[0]Homogenicapi_keytest-api-keyartist[0]Björkmethodtrack.scrobblesksk1timestamp[0]1700000000
    //  track[0]Jógatest-shared-secret": brackets sort as bytes, and non-ASCII text enters as UTF-8.
    EXPECT_EQ(api.signature({{"track[0]", "Jóga"},
                             {"timestamp[0]", "1700000000"},
                             {"sk", "sk1"},
                             {"method", "track.scrobble"},
                             {"artist[0]", "Björk"},
                             {"api_key", apiKey},
                             {"album[0]", "Homogenic"}}),
              "fb710f25e98db6ea286be2a9d0d76676");
}

// Runs the whole login and then inspects what went over the wire: the secret goes into the
// signature but must not appear in a body.
TEST_F(LastFMAPITest, SendsEveryCallFormEncodedAndSignedWithoutTheSecret) {
    server.authoriseToken();
    const auto token = api.getToken();
    const auto session = api.getSession(token);

    EXPECT_EQ(token, LastFMTestServer::defaultToken);
    EXPECT_EQ(session,
              (LastFMSession{.key = sessionKey, .username = std::string(LastFMTestServer::defaultUsername)}));
    const auto exchange = onlyCall("auth.getSession");
    // The expected signature is made without the format parameter, although the call sends it.
    // Last.fm leaves format out of the signed text, so signing it as well would get every call
    // refused.
    EXPECT_EQ(
        exchange,
        (Parameters{{"api_key", apiKey},
                    {"api_sig",
                     api.signature({{"api_key", apiKey}, {"method", "auth.getSession"}, {"token", token}})},
                    {"format", "json"},
                    {"method", "auth.getSession"},
                    {"token", token}}));
    const auto requests = server.http().requests();
    // Stops here on a wrong count, so the loop below is known to cover both the token call and the
    // session call.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/2.0/");
        EXPECT_EQ(request.headers.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_THAT(request.body, testing::Not(HasSubstr(apiSecret)));
    }
}

// The same token is refused first and accepted after approval, so a refusal does not use it up. A
// client can therefore try the exchange again with the token it has.
TEST_F(LastFMAPITest, ASessionNeedsAnAuthorisedToken) {
    const auto token = api.getToken();

    const auto refused = requestFailureOf([&] { api.getSession(token); });

    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusCode(), 403);
    server.authoriseToken();
    EXPECT_EQ(api.getSession(token).username, LastFMTestServer::defaultUsername);
}

// The sample listen has no album of its own, so the title comes from the enrichment, even though
// that enrichment is marked as failed. The time is sent in whole seconds.
TEST_F(LastFMAPITest, ScrobblesOneItemWithTheListensAlbumAndWholeSeconds) {
    api.scrobble(
        withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine",
                                                          ServiceEnrichmentStatus::failed)}),
        sessionKey);

    const auto scrobble = server.calls("track.scrobble").at(0);
    EXPECT_EQ(scrobble.httpMethod, "POST");
    // Compares the complete set, so an additional parameter would fail as well. The signature is
    // taken from the call itself, which checks only that there is one; its value is covered by the
    // signing test.
    EXPECT_EQ(scrobble.parameters, (Parameters{{"album[0]", "Mezzanine"},
                                               {"api_key", apiKey},
                                               {"api_sig", scrobble.parameters.at("api_sig")},
                                               {"artist[0]", "Massive Attack"},
                                               {"format", "json"},
                                               {"method", "track.scrobble"},
                                               {"sk", sessionKey},
                                               {"timestamp[0]", "1700000000"},
                                               {"track[0]", "Teardrop"}}));
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre(sampleListenPrefix() + "Scrobbling", sampleListenPrefix() + "Scrobbled"));
}

// An album title that is present but empty is not the same as none. The first listen sends its own
// empty title and not the enrichment's "X"; the second has neither, so the parameter is left out.
TEST_F(LastFMAPITest, AScrobbleCarriesTheTracksOwnAlbumTitleEvenWhenEmptyAndNoneWithoutOne) {
    auto ownEmptyAlbum =
        withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::lastfm, std::nullopt, "X")});
    ownEmptyAlbum.track.albumTitle = "";
    api.scrobble(ownEmptyAlbum, sessionKey);
    api.scrobble(sampleListen(), sessionKey);

    const auto scrobbles = server.calls("track.scrobble");
    ASSERT_EQ(scrobbles.size(), 2u);
    EXPECT_EQ(scrobbles[0].parameters.at("album[0]"), "");
    EXPECT_FALSE(scrobbles[1].parameters.contains("album[0]"));
}

// Now playing uses plain names, where a scrobble uses names with an index such as artist[0], and
// it carries no timestamp.
TEST_F(LastFMAPITest, SendsNowPlayingLoveAndUnloveWithTheirOwnParameters) {
    auto listen = sampleListen();
    listen.track.albumTitle = "Mezzanine";
    api.updateNowPlaying(listen, sessionKey);
    api.loveTrack("Massive Attack", "Teardrop", sessionKey, std::nullopt);
    // The listen's id only changes the log: with it the lines begin with the listen's prefix,
    // without it with the track and artist. The parameter count below shows that it is not sent.
    api.unloveTrack("Massive Attack", "Teardrop", sessionKey, listen.listen.id);

    const auto nowPlaying = onlyCall("track.updateNowPlaying");
    EXPECT_EQ(nowPlaying.at("artist"), "Massive Attack");
    EXPECT_EQ(nowPlaying.at("track"), "Teardrop");
    EXPECT_EQ(nowPlaying.at("album"), "Mezzanine");
    EXPECT_EQ(nowPlaying.at("sk"), sessionKey);
    EXPECT_FALSE(nowPlaying.contains("timestamp"));
    for (const auto* method : {"track.love", "track.unlove"}) {
        const auto call = onlyCall(method);
        // The seven are api_key, api_sig, artist, format, method, sk and track.
        EXPECT_EQ(call.size(), 7u) << method;
        EXPECT_EQ(call.at("artist"), "Massive Attack");
        EXPECT_EQ(call.at("track"), "Teardrop");
        EXPECT_EQ(call.at("sk"), sessionKey);
    }
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre(sampleListenPrefix() + "Updating Now Playing",
                            sampleListenPrefix() + "Now Playing updated",
                            "[\"Teardrop\" by Massive Attack] Loving",
                            "[\"Teardrop\" by Massive Attack] Loved", sampleListenPrefix() + "Unloving",
                            sampleListenPrefix() + "Unloved"));
}

// A lookup is a read: its parameters travel in the URL, the body stays empty and no session key is
// sent. The user name is added only when one is given.
TEST_F(LastFMAPITest, AsksForTrackInfoWithAGetAndTheUserOnlyWhenNamed) {
    api.getTrackInfo("Massive Attack", "Teardrop", std::nullopt, std::nullopt);
    api.getTrackInfo("Massive Attack", "Teardrop", "alice", std::nullopt);

    const auto calls = server.calls("track.getInfo");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].httpMethod, "GET");
    EXPECT_FALSE(calls[0].parameters.contains("username"));
    EXPECT_FALSE(calls[0].parameters.contains("sk"));
    EXPECT_EQ(calls[1].parameters.at("username"), "alice");
    EXPECT_EQ(server.http().requests().at(0).body, "");
}

// The JSON is what the server puts under "track" in its answer. Fields left out of the expected
// value must come back at their defaults.
struct TrackInfoCase {
    std::string name;
    json track;
    TrackInfo expected;
};

// Last.fm sends numbers and flags as text, and the reader is lenient about the content of such
// text. Empty or unreadable values count as absent and do not fail the lookup.
TEST_F(LastFMAPITest, ReadsTrackInfoFromTheAnswer) {
    // One image of size small, a size the reader does not pick even when there is no other.
    const json largeAndMedium = {{"size", "small"}, {"#text", "https://img/s.png"}};
    // Sizes are tried from extralarge through large to medium, and an empty URL moves on to the
    // next size, not to a second image of the same size. With extralarge "", extralarge xl2.png
    // and large l.png the result is l.png. For lengths, "0" gives 0 and not absent, "+5" gives 5,
    // and "2:15" gives nothing, because the whole text has to be a number.
    const std::vector<TrackInfoCase> cases{
        {"everything",
         {{"mbid", "mbid-1"},
          {"url", "https://www.last.fm/music/A/_/B"},
          {"duration", "215000"},
          {"userloved", "1"},
          {"album",
           {{"title", "Mezzanine"},
            {"image", json::array({{{"size", "medium"}, {"#text", "https://img/m.png"}},
                                   {{"size", "extralarge"}, {"#text", "https://img/xl.png"}}})}}}},
         {.mbid = "mbid-1",
          .url = "https://www.last.fm/music/A/_/B",
          .userLoved = true,
          .albumTitle = "Mezzanine",
          .artworkURL = "https://img/xl.png",
          .durationMs = 215000}},
        {"empty texts and flags",
         {{"mbid", ""}, {"url", ""}, {"duration", ""}, {"userloved", "0"}, {"album", {{"title", ""}}}},
         {}},
        {"zero length, nulls", {{"duration", "0"}, {"mbid", nullptr}, {"album", nullptr}}, {.durationMs = 0}},
        {"signed lengths", {{"duration", "+5"}}, {.durationMs = 5}},
        {"not a number", {{"duration", "2:15"}, {"userloved", "true"}}, {}},
        {"an empty large image falls back to medium",
         {{"album",
           {{"image", json::array({{{"size", "medium"}, {"#text", "https://img/m.png"}},
                                   {{"size", "large"}, {"#text", ""}},
                                   largeAndMedium})}}}},
         {.artworkURL = "https://img/m.png"}},
        {"only the first image of a size is tried",
         {{"album",
           {{"image", json::array({{{"size", "extralarge"}, {"#text", ""}},
                                   {{"size", "extralarge"}, {"#text", "https://img/xl2.png"}},
                                   {{"size", "large"}, {"#text", "https://img/l.png"}}})}}}},
         {.artworkURL = "https://img/l.png"}},
        {"other sizes never", {{"album", {{"image", json::array({largeAndMedium})}}}}, {}},
    };
    for (const auto& testCase : cases) {
        server.setTrack(testCase.track);
        EXPECT_EQ(api.getTrackInfo("A", "B", std::nullopt, std::nullopt), testCase.expected) << testCase.name;
    }
}

// Unlike odd text, a wrong JSON type is an error: a duration of "215000" is read, the bare number
// 215000 is not. The caller gets the decoding failure of the request and no partly filled result.
TEST_F(LastFMAPITest, AnAnswerOfTheWrongShapeFailsAsItIs) {
    const std::vector<std::pair<std::string, json>> cases{
        {"duration as a number", {{"track", {{"duration", 215000}}}}},
        {"userloved as a number", {{"track", {{"userloved", 1}}}}},
        {"image without size", {{"track", {{"album", {{"image", json::array({{{"#text", "x"}}})}}}}}}},
        {"no track", json::object()},
    };
    for (const auto& [name, body] : cases) {
        // Queued as a raw body, so the top level of the answer can be wrong too, as in the case
        // without a track.
        server.queueAnswers("track.getInfo", {{200, {}, body.dump()}});
        const auto failure =
            requestFailureOf([&] { api.getTrackInfo("A", "B", std::nullopt, std::nullopt); });
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->kind(), HttpRequestError::Kind::decodingFailed) << name;
    }
    // The types are strict in the other direction here: this field has to be a number, and the
    // text "0" fails the login.
    server.queueAnswers("auth.getSession",
                        {{200, {}, R"({"session":{"name":"a","key":"k","subscriber":"0"}})"}});
    EXPECT_TRUE(requestFailureOf([&] { api.getSession("t"); })) << "subscriber must be a number";
}

// One scripted scrobble. No error means that the call must succeed, and the code stays 0 except
// where an API error carries Last.fm's own number.
struct MappingCase {
    std::string name;
    std::vector<Answer> answers;
    std::optional<Case> error;
    std::size_t attempts;
    std::int64_t code = 0;
};

// Last.fm's error format, which can arrive with a failing status or with 200.
std::string lastFMErrorBody(int code, const std::string& message) {
    return json{{"error", code}, {"message", message}}.dump();
}

// A scrobble is sent at most five times, and only the HTTP statuses 429, 502 and 503 lead to
// another attempt here; 501 fails at once. An error reported in the body is final after one
// attempt, even when it means a rate limit or an outage, but it maps to the same error as the
// matching status. Ignored scrobbles count as delivered, since sending them again would not help.
TEST_F(LastFMAPITest, ScrobbleFailuresBecomeErrorsAfterTheBackgroundRetries) {
    const std::vector<MappingCase> cases{
        {"offline on every attempt", {{503}, {503}, {503}, {503}, {503}}, Case::serviceOffline, 5},
        {"recovers on a retry", {{502}, {200, {}, "{}"}}, std::nullopt, 2},
        {"not implemented", {{501}}, Case::networkError, 1},
        {"unauthorised", {{401}}, Case::invalidSessionKey, 1},
        {"forbidden without a Last.fm error", {{403}}, Case::networkError, 1},
        {"rate limited on every attempt", {{429}, {429}, {429}, {429}, {429}}, Case::rateLimitExceeded, 5},
        {"success without a body", {{200}}, Case::networkError, 1},
        {"success that is not JSON", {{200, {}, "<lfm status=\"ok\"/>"}}, Case::networkError, 1},
        {"ignored, still a success",
         {{200, {}, R"({"scrobbles":{"@attr":{"accepted":0,"ignored":1}}})"}},
         std::nullopt,
         1},
        {"session key refused in a success",
         {{200, {}, lastFMErrorBody(9, "Invalid session key")}},
         Case::invalidSessionKey,
         1},
        {"session key refused with 403",
         {{403, {}, lastFMErrorBody(9, "Invalid session key")}},
         Case::invalidSessionKey,
         1},
        {"rate limit reported",
         {{200, {}, lastFMErrorBody(29, "Rate limit exceeded")}},
         Case::rateLimitExceeded,
         1},
        {"offline reported", {{200, {}, lastFMErrorBody(11, "Service Offline")}}, Case::serviceOffline, 1},
        {"temporarily unavailable", {{200, {}, lastFMErrorBody(16, "Try again")}}, Case::serviceOffline, 1},
        {"any other Last.fm error",
         {{400, {}, lastFMErrorBody(6, "Invalid parameters")}},
         Case::apiError,
         1,
         6},
    };
    for (const auto& testCase : cases) {
        // The number of queued answers equals the expected number of attempts. A surplus answer
        // would stay in the queue and be given to the next case.
        server.queueAnswers("track.scrobble", testCase.answers);
        // The server's record grows over all the cases, so attempts are counted as a difference.
        const auto before = server.calls("track.scrobble").size();

        const auto error = failureOf([&] { api.scrobble(sampleListen(), sessionKey); });

        EXPECT_EQ(error ? std::optional(error->errorCase()) : std::nullopt, testCase.error) << testCase.name;
        EXPECT_EQ(error ? error->code() : 0, testCase.code) << testCase.name;
        EXPECT_EQ(server.calls("track.scrobble").size() - before, testCase.attempts) << testCase.name;
    }
    // Nothing is queued for this call, so the server applies its own session check.
    EXPECT_EQ(failureOf([&] { api.scrobble(sampleListen(), "not-the-session"); })->errorCase(),
              Case::invalidSessionKey)
        << "Last.fm refuses an unknown session key with 403 and error 9";
}

// Loving and unloving get fewer attempts than a scrobble: four at most for a server error, and a
// single one when rate limited.
TEST_F(LastFMAPITest, UserActionsRetryServerErrorsButNotRateLimits) {
    server.queueAnswers("track.love", {{429}});
    EXPECT_EQ(failureOf([&] { api.loveTrack("A", "B", sessionKey, std::nullopt); })->errorCase(),
              Case::rateLimitExceeded);
    EXPECT_EQ(server.calls("track.love").size(), 1u);

    server.queueAnswers("track.unlove", {{503}, {503}, {503}, {503}});
    EXPECT_EQ(failureOf([&] { api.unloveTrack("A", "B", sessionKey, std::nullopt); })->errorCase(),
              Case::serviceOffline);
    EXPECT_EQ(server.calls("track.unlove").size(), 4u);
    // Four attempts have three pauses between them. The clock has recorded since the start of the
    // test, so this also shows that the rate-limited call before did not wait.
    EXPECT_EQ(environment.clock().sleepSeconds().size(), 3u);
}

// Two answers are queued for each method, so a retry would meet a second 503 and raise the call
// count above four. Of these calls only the session check turns the status into a Last.fm error.
TEST_F(LastFMAPITest, LoginsAndLookupsAreNeverRetried) {
    for (const auto* method : {"auth.getToken", "auth.getSession", "user.getInfo", "track.getInfo"})
        server.queueAnswers(method, {{503}, {503}});

    EXPECT_EQ(requestFailureOf([&] { api.getToken(); })->statusCode(), 503);
    EXPECT_EQ(requestFailureOf([&] { api.getSession("t"); })->statusCode(), 503);
    EXPECT_EQ(failureOf([&] { api.validateSession(sessionKey); })->errorCase(), Case::serviceOffline);
    EXPECT_EQ(requestFailureOf([&] { api.getTrackInfo("A", "B", std::nullopt, std::nullopt); })->statusCode(),
              503);

    EXPECT_EQ(server.calls().size(), 4u);
    EXPECT_TRUE(environment.clock().sleeps().empty());
}

// False means that Last.fm itself turned the session down, by status 401 or by error 9. Anything
// that leaves the question open, such as an unreadable answer or no connection, has to throw;
// reporting it as false would treat a working session as expired.
TEST_F(LastFMAPITest, ASessionIsInvalidOnlyWhenLastFMRefusesIt) {
    EXPECT_TRUE(api.validateSession(sessionKey));
    EXPECT_FALSE(api.validateSession("expired-session")) << "Last.fm's own refusal, 403 with error 9";
    server.queueAnswers("user.getInfo", {{401}});
    EXPECT_FALSE(api.validateSession(sessionKey));
    // Valid JSON with status 200, but without the user the check expects.
    server.queueAnswers("user.getInfo", {{200, {}, R"({"users":[]})"}});
    EXPECT_EQ(failureOf([&] { api.validateSession(sessionKey); })->errorCase(), Case::networkError);

    LastFMAPI unreachable(apiKey, apiSecret, unreachableBaseURL());
    const auto offline = failureOf([&] { unreachable.validateSession(sessionKey); });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->errorCase(), Case::networkError);
    // The original HTTP error stays attached, so a caller can still tell a lost connection from a
    // bad answer, although both are network errors.
    EXPECT_EQ(offline->underlying()->kind(), HttpRequestError::Kind::transport);
}

// Covers a login the server refused and one that never reached a server. The first logs its
// status, the second "none" in the same place.
TEST_F(LastFMAPITest, LoginFailuresAreLoggedWithTheirStatus) {
    server.queueAnswers("auth.getSession", {{403, {}, lastFMErrorBody(14, "Unauthorized Token")}});
    EXPECT_TRUE(requestFailureOf([&] { api.getSession("t"); }));
    LastFMAPI unreachable(apiKey, apiSecret, unreachableBaseURL());
    const auto unanswered = requestFailureOf([&] { unreachable.getToken(); });
    ASSERT_TRUE(unanswered);

    const auto errors = logged(platform::SystemLogLevel::error);
    ASSERT_EQ(errors.size(), 2u);
    // Only the start is compared, because the rest is the description of the HTTP error.
    EXPECT_THAT(errors[0], testing::StartsWith("Auth API: auth.getSession FAILED, http=403, error="));
    EXPECT_EQ(errors[1], "Auth API: auth.getToken FAILED, http=none, error=" + unanswered->description());
}

// The order counts: the raw answer comes before the failure derived from it, so the log reads from
// cause to result. The diagnostics log ends with the failure, marked red.
TEST_F(LastFMAPITest, AFailedScrobbleLogsTheServersAnswerFirst) {
    const auto body = lastFMErrorBody(6, "Invalid parameters");
    server.queueAnswers("track.scrobble", {{400, {}, body}});

    EXPECT_TRUE(failureOf([&] { api.scrobble(sampleListen(), sessionKey); }));

    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre(sampleListenPrefix() + "Last.fm server response: " + body,
                            sampleListenPrefix() +
                                "Scrobble failed: apiError(code: 6, message: \"Invalid parameters\")"));
    EXPECT_THAT(diagnostics.entries().back().text,
                testing::StartsWith("🔴 " + sampleListenPrefix() + "Scrobble failed: apiError(code: 6"));
}

// A server may repeat request parameters in its error message, and that message goes into the
// logs. The keys have to be taken out there as well, and the 5000 dots make the text long enough
// to be cut.
TEST_F(LastFMAPITest, AServerEchoingTheKeysIsLoggedWithoutThemAndCut) {
    const auto echo =
        lastFMErrorBody(6, "refused sk=" + sessionKey + "&api_key=" + apiKey + std::string(5000, '.'));
    server.queueAnswers("track.scrobble", {{400, {}, echo}});
    // The same text arrives with status 200 here, so an error found in a successful answer is
    // covered as well.
    server.queueAnswers("track.love", {{200, {}, echo}});

    EXPECT_TRUE(failureOf([&] { api.scrobble(sampleListen(), sessionKey); }));
    EXPECT_TRUE(failureOf([&] { api.loveTrack("Massive Attack", "Teardrop", sessionKey, std::nullopt); }));

    const auto errors = logged(platform::SystemLogLevel::error);
    // Two lines come from the scrobble, the server's answer and the failure, and one from the love
    // call.
    EXPECT_EQ(errors.size(), 3u);
    expectHiddenAndCut(errors, sessionKey);
    expectHiddenAndCut(errors, apiKey);
}

// The two logs differ in severity: the system log has the line at error level, while the
// diagnostics log marks it yellow and not red, as it does for a failed scrobble.
TEST_F(LastFMAPITest, AFailedNowPlayingIsAWarning) {
    server.queueAnswers("track.updateNowPlaying", {{401}});

    EXPECT_EQ(failureOf([&] { api.updateNowPlaying(sampleListen(), sessionKey); })->errorCase(),
              Case::invalidSessionKey);

    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre(sampleListenPrefix() + "Now Playing update failed: invalidSessionKey"));
    EXPECT_EQ(diagnostics.entries().back().text,
              "🟡 " + sampleListenPrefix() + "Now Playing update failed: invalidSessionKey");
}

// The stop is requested before the call starts, so the outcome does not depend on timing.
// Cancelling has no error case of its own; a caller who must tell it from a real network failure
// has to look at the transport code underneath.
TEST_F(LastFMAPITest, ACancelledCallFailsAsANetworkError) {
    std::stop_source stop;
    stop.request_stop();

    const auto error = failureOf([&] { api.scrobble(sampleListen(), sessionKey, stop.get_token()); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::networkError);
    EXPECT_EQ(error->underlying()->transportError()->code(), platform::HttpErrorCode::cancelled);
}

// The key alone decides: this client has a secret and a reachable server and still must not send
// anything. Logins and lookups also give a Last.fm error here, since there is no HTTP failure to
// pass on.
TEST_F(LastFMAPITest, WithoutAnAPIKeyEveryCallFailsWithoutARequest) {
    LastFMAPI keyless("", apiSecret, server.origin());
    const std::vector<std::function<void()>> calls{
        [&] { keyless.getToken(); },
        [&] { keyless.getSession("t"); },
        [&] { keyless.validateSession(sessionKey); },
        [&] { keyless.scrobble(sampleListen(), sessionKey); },
        [&] { keyless.updateNowPlaying(sampleListen(), sessionKey); },
        [&] { keyless.loveTrack("A", "B", sessionKey, std::nullopt); },
        [&] { keyless.unloveTrack("A", "B", sessionKey, std::nullopt); },
        [&] { keyless.getTrackInfo("A", "B", "alice", std::nullopt); },
    };
    for (const auto& call : calls) {
        const auto error = failureOf(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), Case::apiError);
        EXPECT_EQ(error->code(), LastFMAPI::invalidAPIKeyCode);
    }
    EXPECT_TRUE(server.http().requests().empty());
    // Eight failed calls leave a single line, so a build without a key does not fill the log.
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre("This build has no Last.fm API key: every Last.fm call fails without a request"));
}

// Goes through login, session checks, scrobbles, love and lookup, with one refused session and one
// failed scrobble among them, because error paths log more than successful ones. Both logs are
// then searched for each secret value.
TEST_F(LastFMAPITest, NeitherSecretNorSessionKeyNorTokenReachesALog) {
    const std::string token = "a-token-nobody-may-read";
    // A token of its own, so that a match in a log can come from nothing else. Its 23 characters
    // are the length expected in the log lines below.
    server.setToken(token);
    server.authoriseToken();
    api.getSession(api.getToken());
    api.validateSession(sessionKey);
    api.validateSession("an-expired-session-key");
    api.scrobble(sampleListen(), sessionKey);
    server.queueAnswers("track.scrobble", {{400, {}, lastFMErrorBody(6, "Invalid parameters")}});
    EXPECT_TRUE(failureOf([&] { api.scrobble(sampleListen(), sessionKey); }));
    api.loveTrack("A", "B", sessionKey, std::nullopt);
    api.getTrackInfo("A", "B", "alice", std::nullopt);

    const auto texts = allLogText();
    // An empty log would satisfy the search below without proving anything.
    ASSERT_FALSE(texts.empty());
    for (const auto& text : texts) {
        for (const auto& secret :
             {apiSecret, apiKey, sessionKey, token, std::string("an-expired-session-key")})
            EXPECT_THAT(text, testing::Not(HasSubstr(secret)));
    }
    // Lengths are logged in place of the values: 23 for the token, 32 for the session key and 22
    // for the expired one. Other info lines may stand between these, so the list is not compared
    // as a whole.
    EXPECT_THAT(
        logged(platform::SystemLogLevel::info),
        testing::IsSupersetOf({"Auth API: auth.getToken → 200, token length=23",
                               "Auth API: POST auth.getSession — exchanging token length=23",
                               "Auth API: auth.getSession → 200, user=test-server-user, sessionKey length=32",
                               "Auth API: POST user.getInfo — validating sessionKey length=22"}));
}

} // namespace
} // namespace orvell
