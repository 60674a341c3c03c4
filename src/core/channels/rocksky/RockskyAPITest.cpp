/*
 * Runs the Rocksky clients against local HTTP servers and compares what comes back (results,
 * errors, recorded requests, captured log lines) with fixed expectations. A test first scripts the
 * server's answers, then makes the call, then reads the recorded requests, which pile up during a
 * test and are therefore often counted as a difference. The RockskyAPI fixture serves submissions
 * and XRPC methods from one server, while the RockskyClient fixture uses two, so that a call to
 * the wrong host shows. Scrobble matching and page addresses are static functions and are tested
 * with plain tables, without a server.
 */
#include "core/channels/rocksky/RockskyAPI.h"
#include "core/channels/rocksky/CustomRockskyClient.h"
#include "core/channels/rocksky/RockskyClient.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainKey.h"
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
using Case = RockskyError::Case;
using Answer = ListenBrainzTestServer::Answer;

// Given to the test servers as well as to the calls. The expected "Token rocksky-token" headers
// below spell it out, so they have to change with it.
const std::string token = "rocksky-token";

// Fixes the error type so that the tests need not name it. The result is empty when the operation
// throws nothing, which is how the tables express success.
template <class Operation>
std::optional<RockskyError> failureOf(Operation&& operation) {
    // The qualified name finds the shared helper declared directly in orvell, not this wrapper of
    // the same name in the unnamed namespace.
    return orvell::failureOf<RockskyError>(std::forward<Operation>(operation));
}

// One server for both dialects: the ListenBrainz-style submission base and the XRPC host.
class RockskyAPITest : public testing::Test {
protected:
    // Adds the validation, matching, reaction and scrobble routes to the server that already takes
    // listens, so a single base URL works for both kinds of call.
    RockskyAPITest() {
        auto& http = server.http().server();
        http.Get("/1/validate-token", validate.handler());
        http.Get("/validate-token", fallback.handler());
        http.Get("/xrpc/app.rocksky.song.matchSong", match.handler());
        http.Post(std::string(RockskyAPI::likeSongEndpoint), like.handler());
        http.Post(std::string(RockskyAPI::dislikeSongEndpoint), dislike.handler());
        http.Get("/xrpc/app.rocksky.actor.getActorScrobbles", scrobbles.handler());
    }

    std::vector<platform::RecordedHttpRequest> requests() const { return server.http().requests(); }

    // Keeps the order of the log and drops lines of other categories, so a test can compare the
    // exact sequence that RockskyAPI wrote at one level.
    std::vector<std::string> logged(platform::SystemLogLevel level) const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == RockskyAPI::logCategory && entry.level == level)
                messages.push_back(entry.message);
        }
        return messages;
    }

    // What submission log lines start with. It is taken from a fresh sampleListen(), so the
    // comparisons hold only while that function gives the same listen id on each call.
    std::string prefix() const { return "[" + sampleListen().listen.id.toString() + "] "; }

    // Has to stay above `api`: the RockskyAPI constructor reads the clock dependency, and the
    // retry test reads the sleeps back from this environment's clock.
    ClientTestEnvironment environment;
    platform::ScopedCapturingSystemLog systemLog;
    // Declared before the server, so they are destroyed after it and outlive the routes made from
    // their handlers.
    ScriptedEndpoint validate, fallback, match, like, dislike, scrobbles;
    ListenBrainzTestServer server{token};
    RockskyAPI api{server.baseUrl()};
};

// The two kinds of listen differ in type and in time: 1700000000 is 2023-11-14T22:13:20Z, the
// moment the sample was played, and a playing_now listen has no such moment to report.
TEST_F(RockskyAPITest, SubmitsListensInTheListenBrainzFormat) {
    api.submitListen(sampleListen(), token);
    api.submitNowPlaying(sampleListen(), token);

    const auto accepted = server.accepted();
    // Stops the test here when a submission is missing, since the lines below index both entries.
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0]["listen_type"], "single");
    EXPECT_EQ(accepted[0]["payload"][0]["listened_at"], 1700000000);
    EXPECT_EQ(accepted[0]["payload"][0]["track_metadata"]["additional_info"]["submission_client"],
              "Orvell for Linux");
    EXPECT_EQ(accepted[1]["listen_type"], "playing_now");
    EXPECT_FALSE(accepted[1]["payload"][0].contains("listened_at"));
    EXPECT_EQ(requests()[0].headers.value("Authorization"), "Token rocksky-token");
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre(prefix() + "Submitting single listen(s)...", prefix() + "Listen(s) submitted",
                            prefix() + "Submitting playing_now listen(s)...",
                            prefix() + "Listen(s) submitted"));
}

// One row of the submission table. `answers` are given out in order, an empty `error` means that
// the call must succeed, and `requestCount` includes the first attempt as well as the retries.
struct SubmissionCase {
    std::string name;
    std::vector<Answer> answers;
    std::optional<RockskyError> error;
    std::size_t requestCount;
};

// Separates statuses worth another attempt from final ones: 429 and 502 are tried up to five
// times, while 401, 404 and 501 end after one request. The rows that fail throughout queue exactly
// five answers, so none is left for the next row. With a single queued 429 the second request gets
// the server's normal acceptance, hence two requests and no error. A 200 must have a body to
// decode, but a 204 may come without one.
TEST_F(RockskyAPITest, SubmissionAnswersBecomeErrorsAfterTheRetries) {
    const std::vector<SubmissionCase> cases{
        {"unauthorised", {{401}}, RockskyError(Case::invalidToken), 1},
        {"rate limited throughout",
         {{429}, {429}, {429}, {429}, {429}},
         RockskyError(Case::rateLimitExceeded),
         5},
        {"rate limited once", {{429, {{"Retry-After", "40"}}}}, std::nullopt, 2},
        {"offline", {{502}, {502}, {502}, {502}, {502}}, RockskyError(Case::serviceOffline), 5},
        {"not implemented",
         {{501}},
         RockskyError::apiError(501, "Response status code was unacceptable: 501."),
         1},
        {"not found", {{404}}, RockskyError::apiError(404, "Response status code was unacceptable: 404."), 1},
        {"success without a body",
         {{200}},
         RockskyError::apiError(-1, "The response could not be decoded: the body is empty."),
         1},
        {"no content", {{204}}, std::nullopt, 1},
    };
    for (const auto& testCase : cases) {
        server.queueAnswers(testCase.answers);
        // The request log is never cleared between rows, so a row is judged by how much the log
        // grew.
        const auto before = requests().size();
        EXPECT_EQ(failureOf([&] { api.submitListen(sampleListen(), token); }), testCase.error)
            << testCase.name;
        EXPECT_EQ(requests().size() - before, testCase.requestCount) << testCase.name;
    }
    // The Retry-After value of the row that was rate limited once became the wait before its
    // second request. Other retried rows may add waits of their own, so the list is searched and
    // not compared whole.
    EXPECT_THAT(environment.clock().sleepSeconds(), Contains(40.0));
}

// The server's body is logged first and the error after it, both with the listen's prefix. A 400
// is not retried, so there is exactly one pair of lines.
TEST_F(RockskyAPITest, AFailedSubmissionLogsTheServersAnswerAndTheErrorsValues) {
    server.queueAnswers({{400, {}, R"({"error":"bad listen"})"}});

    // The result is dropped on purpose: the helper catches the error so that the test can go on to
    // the log.
    failureOf([&] { api.submitListen(sampleListen(), token); });

    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                ElementsAre(prefix() + R"(Rocksky server response: {"error":"bad listen"})",
                            prefix() + R"(Listen submission failed: apiError(code: 400, message: )"
                                       R"("Response status code was unacceptable: 400."))"));
}

// The body of a refused submission goes into the log, so a server that repeats the token would
// otherwise put the credential there.
TEST_F(RockskyAPITest, AServerEchoingTheTokenIsLoggedWithoutItAndCut) {
    server.queueAnswers({{400, {}, answerEchoing(token)}});

    EXPECT_TRUE(failureOf([&] { api.submitListen(sampleListen(), token); }));

    expectHiddenAndCut(logged(platform::SystemLogLevel::error), token);
}

TEST_F(RockskyAPITest, ATokenThatCouldForgeHeadersIsRefusedBeforeAnyRequest) {
    // In HTTP a carriage return and line feed end a header line, so this value, sent unchanged,
    // would add a second header of its own.
    const std::string forged = "rocksky-token\r\nX-Injected: 1";
    const auto base = server.baseUrl();
    EXPECT_EQ(failureOf([&] { api.validateToken(forged); })->errorCase(), Case::invalidToken);
    EXPECT_EQ(failureOf([&] { api.submitNowPlaying(sampleListen(), forged); })->errorCase(),
              Case::invalidToken);
    EXPECT_EQ(
        failureOf([&] { api.matchSong("T", "A", std::nullopt, std::nullopt, forged, base); })->errorCase(),
        Case::invalidToken);
    EXPECT_EQ(failureOf([&] {
                  api.submitSongReaction(RockskyAPI::likeSongEndpoint, "at://x", forged, base);
              })->errorCase(),
              Case::invalidToken);
    EXPECT_EQ(failureOf([&] {
                  api.lookupTrackURL("A", "T", ClientTestEnvironment::defaultNow, "did", forged, base, base);
              })->errorCase(),
              Case::invalidToken);
    // Proves the order of steps: the five calls above refused the token before sending, not after
    // an answer.
    EXPECT_TRUE(requests().empty());
}

// One row of the validation table. `primary` scripts /1/validate-token and `fallback` scripts
// /validate-token; a row expects either a user or an error.
struct ValidationCase {
    std::string name;
    std::vector<Answer> primary;
    std::vector<Answer> fallback;
    std::optional<RockskyValidatedUser> user;
    std::optional<RockskyError> error;
    std::size_t requestCount;
};

// Only a 404 leads to the second path; a 401 is final after one request. When both paths are
// missing, the 404 of the second is reported. A name of nothing but whitespace is an
// invalidResponse, yet " bob " is returned with its spaces, so trimming serves the check and not
// the result. "valid": false means a bad token, whereas a missing "valid" is a decoding failure
// with code -1.
TEST_F(RockskyAPITest, TokenValidationFallsBackToTheOlderPathOnlyOn404) {
    const std::vector<ValidationCase> cases{
        {"valid with DID",
         {{200, {}, R"({"valid": true, "user_name": "alice", "did": "did:plc:abc"})"}},
         {},
         RockskyValidatedUser{"alice", "did:plc:abc"},
         std::nullopt,
         1},
        {"fallback answers",
         {{404}},
         {{200, {}, R"({"valid": true, "user_name": " bob "})"}},
         RockskyValidatedUser{" bob "},
         std::nullopt,
         2},
        {"both missing",
         {{404}},
         {{404}},
         std::nullopt,
         RockskyError::apiError(404, "Response status code was unacceptable: 404."),
         2},
        {"unauthorised, no fallback", {{401}}, {}, std::nullopt, RockskyError(Case::invalidToken), 1},
        {"blank name",
         {{200, {}, R"({"valid": true, "user_name": " \t"})"}},
         {},
         std::nullopt,
         RockskyError(Case::invalidResponse),
         1},
        {"not valid",
         {{200, {}, R"({"valid": false, "user_name": "alice"})"}},
         {},
         std::nullopt,
         RockskyError(Case::invalidToken),
         1},
        {"no verdict",
         {{200, {}, R"({"user_name": "alice"})"}},
         {},
         std::nullopt,
         RockskyError::apiError(-1, "The response could not be decoded: key \"valid\" is missing."),
         1},
    };
    for (const auto& testCase : cases) {
        validate.answer(testCase.primary);
        // Rows without a fallback script expect a single request, so the older path is not reached
        // in them.
        if (!testCase.fallback.empty()) fallback.answer(testCase.fallback);
        const auto before = requests().size();
        // Filled only if the call returns. After an error it stays empty, which is what the
        // failing rows expect, so both comparisons can run for every row.
        std::optional<RockskyValidatedUser> user;
        EXPECT_EQ(failureOf([&] { user = api.validateToken(token); }), testCase.error) << testCase.name;
        EXPECT_EQ(user, testCase.user) << testCase.name;
        EXPECT_EQ(requests().size() - before, testCase.requestCount) << testCase.name;
    }
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains("Retrying token validation with /validate-token path"));
    // The log keeps the message of the HTTP failure, although the caller receives it mapped to
    // invalidToken.
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                Contains("Token validation failed: Response status code was unacceptable: 401."));
}

TEST_F(RockskyAPITest, MatchSongSendsOnlyTheIdentifiersItHas) {
    match.answer({{200, {}, R"({"uri": "at://did:plc:abc/app.rocksky.song/3xyz", "title": "Teardrop"})"}});

    // An empty title and artist are still sent as empty parameters, while the empty ISRC and the
    // absent MusicBrainz identifier are left out of the query.
    EXPECT_EQ(api.matchSong("", "", "", std::nullopt, token, server.baseUrl()),
              "at://did:plc:abc/app.rocksky.song/3xyz");
    EXPECT_EQ(requests().back().target, "/xrpc/app.rocksky.song.matchSong?title=&artist=");

    // An answer without "uri" is a valid one meaning that no song matched, so it gives nothing
    // instead of an error.
    match.answer({{200, {}, "{}"}});
    EXPECT_EQ(api.matchSong("Teardrop", "Massive Attack", "GBAAA9800001", "mbid-1", token, server.baseUrl()),
              std::nullopt);
    EXPECT_EQ(requests().back().target,
              "/xrpc/app.rocksky.song.matchSong?title=Teardrop&artist=Massive%20Attack"
              "&isrc=GBAAA9800001&mbId=mbid-1");

    match.answer({{500}});
    EXPECT_EQ(
        failureOf([&] { api.matchSong("T", "A", std::nullopt, std::nullopt, token, server.baseUrl()); }),
        RockskyError(Case::serviceOffline));
    // Three calls made three requests, so the 500 was not tried again, unlike a 502 on a
    // submission.
    EXPECT_EQ(requests().size(), 3u);
}

// Both a 200 with a JSON body and an empty 204 count as success. Reactions skip the retry policy
// that submissions go through.
TEST_F(RockskyAPITest, SongReactionsPostTheURIAndAreNotRetried) {
    like.answer({{200, {}, R"({"id": "1"})"}});
    dislike.answer({{204}});
    const std::string uri = "at://did:plc:abc/app.rocksky.song/3xyz";

    api.submitSongReaction(RockskyAPI::likeSongEndpoint, uri, token, server.baseUrl());
    api.submitSongReaction(RockskyAPI::dislikeSongEndpoint, uri, token, server.baseUrl());

    // Compared as parsed JSON, so spacing in the body does not matter.
    EXPECT_EQ(json::parse(requests()[0].body), json({{"uri", uri}}));
    EXPECT_EQ(requests()[1].path, RockskyAPI::dislikeSongEndpoint);
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                ElementsAre("Song reaction /xrpc/app.rocksky.like.likeSong succeeded for " + uri,
                            "Song reaction /xrpc/app.rocksky.like.dislikeSong succeeded for " + uri));

    // Even a Retry-After of one second does not bring a second attempt; the caller gets
    // rateLimitExceeded at once.
    like.answer({{429, {{"Retry-After", "1"}}, R"({"error":"slow down"})"}});
    EXPECT_EQ(failureOf([&] {
                  api.submitSongReaction(RockskyAPI::likeSongEndpoint, uri, token, server.baseUrl());
              }),
              RockskyError(Case::rateLimitExceeded));
    // As with submissions, a 200 that has no body cannot be decoded and gives code -1.
    like.answer({{200}});
    EXPECT_EQ(failureOf([&] {
                  api.submitSongReaction(RockskyAPI::likeSongEndpoint, uri, token, server.baseUrl());
              })->code(),
              -1);
    // Four reactions, four requests: neither failure was repeated.
    EXPECT_EQ(requests().size(), 4u);
    EXPECT_THAT(logged(platform::SystemLogLevel::error),
                Contains(R"(Rocksky server response: {"error":"slow down"})"));
}

// The first scrobble has exactly the time of the listen but another title; the second is more than
// two hours earlier but has the same artist and title in other letter case. The second must win,
// and its album and artwork come along with the page.
TEST_F(RockskyAPITest, TheTrackLookupFindsThePageOfTheMatchingScrobble) {
    scrobbles.answer({{200, {}, R"({"scrobbles": [
        {"title": "Angel", "artist": "Massive Attack", "createdAt": "2023-11-14T22:13:20.000Z",
         "trackUri": "at://did:plc:abc/app.rocksky.song/near"},
        {"title": "TEARDROP", "artist": "massive attack", "album": "Mezzanine",
         "albumArt": "https://cdn.rocksky.app/covers/mezzanine.jpg",
         "trackUri": "at://did:plc:abc/app.rocksky.song/3xyz", "createdAt": "2023-11-14T20:00:00Z"}]})"}});

    const auto result = api.lookupTrackURL("Massive Attack", "Teardrop", ClientTestEnvironment::defaultNow,
                                           "did:plc:abc", token, server.baseUrl(), "https://rocksky.app");

    EXPECT_EQ(result, (RockskyTrackLookupResult{"https://rocksky.app/did:plc:abc/song/3xyz", "Mezzanine",
                                                "https://cdn.rocksky.app/covers/mezzanine.jpg"}));
    // The colons of the DID are percent-encoded in the query, while in the page address above they
    // stay as they are.
    EXPECT_EQ(requests().back().target,
              "/xrpc/app.rocksky.actor.getActorScrobbles?did=did%3Aplc%3Aabc&limit=20");
    EXPECT_THAT(logged(platform::SystemLogLevel::info), Contains("XRPC returned 2 scrobbles"));
}

// Tells apart a lookup that finds nothing from one that fails, and shows that a bad detail does
// not spoil a good match.
TEST_F(RockskyAPITest, TheTrackLookupGivesNothingWhenNoScrobbleFitsOrNamesAPage) {
    const auto lookup = [&] {
        return api.lookupTrackURL("Massive Attack", "Teardrop", ClientTestEnvironment::defaultNow, "alice",
                                  token, server.baseUrl(), "https://rocksky.app");
    };
    // The title differs and there is no creation time, so neither the name rule nor the time rule
    // can pick this scrobble.
    scrobbles.answer({{200, {}, R"({"scrobbles": [{"title": "Angel", "artist": "Massive Attack"}]})"}});
    EXPECT_EQ(lookup(), std::nullopt);
    EXPECT_THAT(logged(platform::SystemLogLevel::info),
                Contains("No match found. First scrobble: artist=Massive Attack, title=Angel"));

    // The names match, but the URI is not an AT URI, so no page can be made from it.
    scrobbles.answer({{200, {}, R"({"scrobbles": [{"title": "Teardrop", "artist": "Massive Attack",
                                                   "trackUri": "spotify:track:1"}]})"}});
    EXPECT_EQ(lookup(), std::nullopt);

    // Artwork that is not a URL is dropped, and the page is still returned.
    scrobbles.answer({{200, {}, R"({"scrobbles": [{"title": "Teardrop", "artist": "Massive Attack",
        "albumArt": "not a url", "trackUri": "at://did:plc:abc/app.rocksky.song/3xyz"}]})"}});
    EXPECT_EQ(lookup(), (RockskyTrackLookupResult{"https://rocksky.app/did:plc:abc/song/3xyz"}));

    // A missing "scrobbles" key is a decoding failure, not an empty list.
    scrobbles.answer({{200, {}, R"({"items": []})"}});
    EXPECT_EQ(failureOf(lookup)->code(), -1);
}

// One row of the matching table. The choice is recognised by its title alone, so titles within a
// row must differ, if only in letter case.
struct MatchCase {
    std::string name;
    std::vector<RockskyScrobble> scrobbles;
    std::optional<std::string> chosen;
};

// The artist is never the one searched for, so these scrobbles can be chosen by time only.
RockskyScrobble at(std::string title, std::string createdAt) {
    return {.title = std::move(title), .artist = "Other", .createdAt = std::move(createdAt)};
}

// In the first row the lowercase "teardrop" wins because it is the earlier name match; the exact
// spelling after it has no advantage. A distance of 1.9 s is accepted and one of exactly 2 s is
// not. "Best" is 0.25 s away against 1.5 s for "Second". One second after and one second before
// are equally close, so list order decides. 23:13:20+01:00 is the listen's own moment, but a time
// with a space for the "T" or without a zone is skipped.
TEST(RockskyScrobbleMatching, ByNameFirstThenByTimeWithinTwoSeconds) {
    // The listen was at 2023-11-14T22:13:20Z.
    const std::vector<MatchCase> cases{
        {"name beats time",
         {at("Close", "2023-11-14T22:13:20Z"),
          {.title = "teardrop", .artist = "MASSIVE ATTACK"},
          {.title = "Teardrop", .artist = "Massive Attack"}},
         "teardrop"},
        {"1.9 s away", {at("Near", "2023-11-14T22:13:21.900Z")}, "Near"},
        {"exactly 2 s away", {at("Far", "2023-11-14T22:13:18Z")}, std::nullopt},
        {"closest wins",
         {at("Second", "2023-11-14T22:13:21.5Z"), at("Best", "2023-11-14T22:13:19.750Z")},
         "Best"},
        {"earlier of equals",
         {at("First", "2023-11-14T22:13:21Z"), at("Second", "2023-11-14T22:13:19Z")},
         "First"},
        {"zone offset", {at("Offset", "2023-11-14T23:13:20+01:00")}, "Offset"},
        {"other formats skipped",
         {at("Spaced", "2023-11-14 22:13:20Z"), at("Bare", "2023-11-14T22:13:20")},
         std::nullopt},
        {"no time", {{.title = "Untimed", .artist = "Other"}}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto match = RockskyAPI::findMatchingScrobble(testCase.scrobbles, "Massive Attack", "Teardrop",
                                                            ClientTestEnvironment::defaultNow);
        EXPECT_EQ(match ? std::optional(match->title) : std::nullopt, testCase.chosen) << testCase.name;
    }
}

// "app.rocksky.song" shortens to "song", also with a trailing dot. Doubled slashes are ignored and
// path parts after the record key are kept. Another scheme or a missing record key gives no page.
// Characters with a meaning in URLs are escaped, as "?" to %3F, and a bare "%" becomes %25, yet
// the existing escape %3A is not encoded again.
TEST(RockskyTrackPage, IsMadeFromTheRecordsURI) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"at://did:plc:abc/app.rocksky.song/3xyz", "https://rocksky.app/did:plc:abc/song/3xyz"},
        {"at://did:plc:abc/song/3xyz", "https://rocksky.app/did:plc:abc/song/3xyz"},
        {"at://did:plc:abc/app.rocksky.song./3xyz", "https://rocksky.app/did:plc:abc/song/3xyz"},
        {"at://did:plc:abc/app.rocksky.song/3xyz/extra", "https://rocksky.app/did:plc:abc/song/3xyz/extra"},
        {"at:///did:plc:abc//app.rocksky.song/3xyz", "https://rocksky.app/did:plc:abc/song/3xyz"},
        {"https://did:plc:abc/app.rocksky.song/3xyz", std::nullopt},
        {"at://did:plc:abc/app.rocksky.song", std::nullopt},
        {"at://did:plc:abc/app.rocksky.song/", std::nullopt},
        {"at://did:web:example.org%3A8080/app.rocksky.song/3xyz",
         "https://rocksky.app/did:web:example.org%3A8080/song/3xyz"},
        {"at://did:plc:abc/app.rocksky.song/a b?c#d%",
         "https://rocksky.app/did:plc:abc/song/a%20b%3Fc%23d%25"},
    };
    for (const auto& [uri, page] : cases) {
        EXPECT_EQ(RockskyAPI::trackPageURL(uri, "https://rocksky.app"), page) << uri;
    }
}

// Tests the client built on top of RockskyAPI, with submissions and XRPC methods on separate
// servers. The second has no routes until a test adds them.
class RockskyClientTest : public testing::Test {
protected:
    // The service name ends in the instance id given to ChannelKeychain below; if the two drift
    // apart, the client no longer finds what a test stores.
    void store(const std::string& key, const std::string& value) {
        platform::dependency<platform::KeychainKey>()->set("co.tavrin.Orvell.channel.rocksky", key, value);
    }
    // Passes neither token nor user: the client has to take both from the keychain.
    std::optional<RockskyTrackLookupResult> lookup() {
        return client.lookupTrackURL("Massive Attack", "Teardrop", ClientTestEnvironment::defaultNow, {});
    }

    ClientTestEnvironment environment;
    ListenBrainzTestServer submissions{token};
    platform::TestHttpServer xrpc;
    // Declared after the servers because it needs their base URLs. The web origin needs no server,
    // as it only goes into the text of page addresses.
    RockskyClient client = RockskyClient::live(
        {.submission = submissions.baseUrl(), .xrpc = xrpc.baseUrl(), .web = "https://rocksky.app"},
        ChannelKeychain(ChannelInstanceID{"rocksky"}));
};

// The settings are read when hosted() is called, so the call before the changes gives the public
// hosts and the one after them gives the local addresses.
TEST(RockskyOrigins, ThePublicHostsCanBeReplacedThroughTheirSettings) {
    const auto settings = platform::dependency<platform::UserDefaultsKey>();
    const auto hosted = RockskyOrigins::hosted();
    EXPECT_EQ(hosted.submission, "https://audioscrobbler.rocksky.app");
    EXPECT_EQ(hosted.xrpc, "https://api.rocksky.app");
    EXPECT_EQ(hosted.web, "https://rocksky.app");
    settings->set("rockskySubmissionOrigin", std::string("http://127.0.0.1:1"));
    settings->set("rockskyAPIOrigin", std::string("http://127.0.0.1:2"));
    settings->set("rockskyWebOrigin", std::string("http://127.0.0.1:3"));
    const auto local = RockskyOrigins::hosted();
    EXPECT_EQ(local.submission, "http://127.0.0.1:1");
    EXPECT_EQ(local.xrpc, "http://127.0.0.1:2");
    EXPECT_EQ(local.web, "http://127.0.0.1:3");
}

TEST_F(RockskyClientTest, SubmitsToTheSubmissionHostAndReactsOnTheXRPCHost) {
    xrpc.server().Post(std::string(RockskyAPI::likeSongEndpoint),
                       [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    xrpc.server().Post(std::string(RockskyAPI::dislikeSongEndpoint),
                       [](const httplib::Request&, httplib::Response& response) { response.status = 204; });

    client.submitListen(sampleListen(), token, {});
    client.likeSong("at://song", token, {});
    client.dislikeSong("at://song", token, {});

    // One listen on the one server and two reactions on the other: a call sent to the wrong host
    // would change these counts.
    EXPECT_EQ(submissions.accepted().size(), 1u);
    ASSERT_EQ(xrpc.requests().size(), 2u);
    EXPECT_EQ(xrpc.requests()[0].path, RockskyAPI::likeSongEndpoint);
    EXPECT_EQ(xrpc.requests()[1].path, RockskyAPI::dislikeSongEndpoint);
}

// Goes through the stored values step by step, so the order of the steps matters: each one builds
// on what the keychain and the request log hold by then.
TEST_F(RockskyClientTest, TheLookupUsesTheStoredDIDElseTheUserName) {
    xrpc.server().Get("/xrpc/app.rocksky.actor.getActorScrobbles",
                      [](const httplib::Request&, httplib::Response& response) {
                          response.set_content(R"({"scrobbles": []})", "application/json");
                      });
    // A DID without a token is not enough: the lookup gives nothing and sends no request.
    store("did", "did:plc:abc");
    EXPECT_EQ(lookup(), std::nullopt);
    EXPECT_TRUE(xrpc.requests().empty());

    store("userToken", token);
    store("username", "alice");
    lookup();
    // With both stored, the DID is preferred to the user name. The recorded query is already
    // decoded, so the colons appear plain.
    EXPECT_EQ(xrpc.requests().back().query.find("did")->second, "did:plc:abc");
    EXPECT_EQ(xrpc.requests().back().headers.value("Authorization"), "Token rocksky-token");

    platform::dependency<platform::KeychainKey>()->remove("co.tavrin.Orvell.channel.rocksky", "did");
    lookup();
    EXPECT_EQ(xrpc.requests().back().query.find("did")->second, "alice");

    platform::dependency<platform::KeychainKey>()->remove("co.tavrin.Orvell.channel.rocksky", "username");
    lookup();
    // With neither DID nor user name the lookup ends before sending, so the count stays at the two
    // requests made above.
    EXPECT_EQ(xrpc.requests().size(), 2u);
}

// The client holds no server of its own but takes a base URL with each call. The two servers
// expect different tokens, so a mix-up would not pass.
TEST(CustomRockskyClient, EachCallGoesToTheServerItNames) {
    ClientTestEnvironment environment;
    ListenBrainzTestServer first("first");
    ListenBrainzTestServer second("second");
    const auto client = CustomRockskyClientKey::liveValue();

    client.submitListen(sampleListen(), "first", first.baseUrl(), {});
    client.submitNowPlaying(sampleListen(), "second", second.baseUrl(), {});
    // An empty base URL and one of mere whitespace both count as not configured. The accepted
    // counts checked afterwards show that such a submission reached neither server.
    for (const std::string blank : {"", "  \n"}) {
        EXPECT_EQ(failureOf([&] { client.validateToken("first", blank, {}); }),
                  RockskyError(Case::notConfigured));
        EXPECT_EQ(failureOf([&] { client.submitListen(sampleListen(), "first", blank, {}); }),
                  RockskyError(Case::notConfigured));
    }

    EXPECT_EQ(first.accepted().size(), 1u);
    EXPECT_EQ(second.accepted().size(), 1u);
    // The test value answers with its sample user without a server, even for the empty base URL
    // that the live client refuses.
    EXPECT_EQ(CustomRockskyClientKey::testValue().validateToken("t", "", {}),
              RockskyValidatedUser{std::string(CustomRockskyClientKey::sampleUsername)});
}

// Pins the localisation key and the English text of the errors. Keys do not always follow the case
// names: notConfigured uses "unavailable" and rateLimitExceeded uses "rateLimited", so renaming a
// case must not change its key. A network error adds the text of the transport failure it wraps,
// here the timeout.
TEST(RockskyError, EveryCaseHasItsKeyAndEnglishText) {
    const auto transport =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    expectErrorTexts<RockskyError>({
        {RockskyError::apiError(-1, "x"), "channel.error.rocksky.apiError", "Rocksky API error -1: x"},
        {RockskyError::networkError(transport), "channel.error.rocksky.networkError",
         "Network error: The request timed out."},
        {RockskyError(Case::notConfigured), "channel.error.rocksky.unavailable",
         "Rocksky channel has not been configured"},
        {RockskyError(Case::notAuthenticated), "channel.error.rocksky.notAuthenticated",
         "Not authenticated with Rocksky"},
        {RockskyError(Case::invalidToken), "channel.error.rocksky.invalidToken", "Rocksky token is invalid"},
        {RockskyError(Case::rateLimitExceeded), "channel.error.rocksky.rateLimited",
         "Rocksky rate limit exceeded"},
        {RockskyError(Case::serviceOffline), "channel.error.rocksky.serviceOffline",
         "Rocksky service is temporarily offline"},
        {RockskyError(Case::invalidResponse), "channel.error.rocksky.invalidResponse",
         "Invalid response from Rocksky"},
    });
}

} // namespace
} // namespace orvell
