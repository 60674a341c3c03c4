/*
 * Runs DeezerAPI against a local test server and checks its results, errors, log lines, request
 * counts and pauses. The fixture supplies a captured system log, a test clock and a client whose
 * jitter draw is always 0, so pauses can be compared exactly. Tests either store a track under an
 * ISRC or queue raw answers, which the server gives out first. The cancellation test builds its
 * own clock because it has to hold the lookup in the middle of a pause, and the last test checks
 * the error type alone.
 */
#include "core/enrichment/DeezerAPI.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "core/enrichment/DeezerError.h"
#include "core/enrichment/testing/DeezerTestServer.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/log/CapturingSystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using Answer = DeezerTestServer::Answer;
using Case = DeezerError::Case;

const std::string isrc = "GBDUW0000059";
// The prefix below repeats this identifier in the form toString gives, because log lines are
// compared as whole strings; change both together.
const auto trackID = platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const std::string prefix = "[E621E1F8-C36C-495A-93FC-0C247A3E6E5F] ";

// Fixes the error type of the shared helper, so that the tests need not name it at each call.
std::optional<DeezerError> failureOf(const std::function<void()>& operation) {
    return orvell::failureOf<DeezerError>(operation);
}

class DeezerAPITest : public testing::Test {
protected:
    std::optional<DeezerTrackResult> lookup(const std::string& code = isrc) {
        return api.lookupTrack(code, trackID);
    }

    // Keeps the order of logging and drops other categories, so that lines from the HTTP layer
    // cannot upset the exact comparisons.
    std::vector<std::string> logged(platform::SystemLogLevel level) const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == DeezerAPI::category && entry.level == level)
                messages.push_back(entry.message);
        }
        return messages;
    }

    // Lines written with logWarning arrive in the system log at the error level, so both the retry
    // notices and the final failures are found here.
    std::vector<std::string> errorLines() const { return logged(platform::SystemLogLevel::error); }

    // The order of these members matters: the client reads the clock dependency and the server's
    // address while it is constructed, so the environment and the server must exist before it.
    ClientTestEnvironment environment;
    platform::ScopedCapturingSystemLog systemLog;
    DeezerTestServer server;
    DeezerAPI api{server.baseUrl(), [] { return 0.0; }};
};

TEST_F(DeezerAPITest, FindsATrackByItsISRC) {
    server.addTrack(isrc, DeezerTestServer::sampleTrack());

    const auto found = lookup();

    ASSERT_TRUE(found);
    EXPECT_EQ(*found,
              (DeezerTrackResult{.id = 3135556,
                                 .url = "https://www.deezer.com/track/3135556",
                                 .releaseYear = 2001,
                                 .albumTitle = "Discovery",
                                 .artworkURL = DeezerTestServer::sampleTrack()["album"]["cover_xl"]}));
    // The target is compared in full, which also shows that the ISRC's letters and digits pass
    // through the escaping unchanged.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/track/isrc:" + isrc);
    EXPECT_THAT(
        logged(platform::SystemLogLevel::info),
        ElementsAre(prefix + "Looking up track on Deezer",
                    prefix + "Found on Deezer: id=3135556, url=https://www.deezer.com/track/3135556"));
    EXPECT_THAT(environment.clock().sleeps(), IsEmpty());
}

// No track is stored, so the server reports the ISRC as unknown inside the answer's body. The log
// line shows that the in-body path was taken and not the one for HTTP status 404.
TEST_F(DeezerAPITest, AnUnknownISRCIsNotFoundAfterOneRequest) {
    const auto error = failureOf([&] { lookup(); });

    EXPECT_EQ(error, DeezerError(Case::isrcNotFound));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(errorLines(), ElementsAre(prefix + "Deezer lookup failed (in-body error): isrcNotFound"));
    EXPECT_THAT(environment.clock().sleeps(), IsEmpty());
}

TEST_F(DeezerAPITest, AnInBodyRateLimitIsRetriedAfterAPause) {
    server.addTrack(isrc, DeezerTestServer::sampleTrack(42));
    // The queued answer is served before the stored track, so the first request meets the rate
    // limit and the second finds track 42.
    server.queueAnswers({{200, DeezerTestServer::errorBody(4, "Quota limit exceeded")}});

    const auto found = lookup();

    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 42);
    EXPECT_EQ(server.requests().size(), 2u);
    // With a draw of 0 the first pause is exactly 3 * 2^0 = 3 seconds.
    EXPECT_THAT(environment.clock().sleepSeconds(), ElementsAre(3.0));
    EXPECT_THAT(errorLines(), ElementsAre(prefix + "Deezer in-body error, will retry: rateLimitExceeded"));
}

TEST_F(DeezerAPITest, GivesUpAfterFourInBodyRetries) {
    // Six answers are queued although five requests are expected, so one retry too many would show
    // up as a sixth request with the same error.
    server.queueAnswers(
        std::vector<Answer>(6, {200, DeezerTestServer::errorBody(4, "Quota limit exceeded")}));

    const auto error = failureOf([&] { lookup(); });

    EXPECT_EQ(error, DeezerError(Case::rateLimitExceeded));
    EXPECT_EQ(server.requests().size(), 5u);
    // Four pauses lie between five requests; after the fifth answer the lookup throws without
    // sleeping again.
    EXPECT_THAT(environment.clock().sleepSeconds(), ElementsAre(3.0, 6.0, 12.0, 24.0));
    const auto retry = prefix + "Deezer in-body error, will retry: rateLimitExceeded";
    EXPECT_THAT(errorLines(),
                ElementsAre(retry, retry, retry, retry,
                            prefix + "Deezer lookup failed (in-body error): rateLimitExceeded"));
}

TEST_F(DeezerAPITest, InBodyPausesVaryByAFifthAndStayWithinHalfAMinute) {
    // A draw of 1 gives the longest jitter: 3 + 3 * 0.2 = 3.6 for the first pause and 24 + 24 *
    // 0.2 = 28.8 for the last.
    DeezerAPI longest{server.baseUrl(), [] { return 1.0; }};
    server.queueAnswers(std::vector<Answer>(5, {200, DeezerTestServer::errorBody(4)}));
    failureOf([&] { longest.lookupTrack(isrc, trackID); });

    const auto sleeps = environment.clock().sleepSeconds();
    ASSERT_EQ(sleeps.size(), 4u);
    const std::vector<double> expected{3.6, 7.2, 14.4, 28.8};
    // The jitter is computed in floating point and then cut to whole nanoseconds, so the values
    // are compared with a tolerance.
    for (std::size_t index = 0; index < sleeps.size(); ++index)
        EXPECT_NEAR(sleeps[index], expected[index], 1e-6);
}

TEST_F(DeezerAPITest, RejectedStatusesMapToTheirErrorsAfterTheRetryPolicy) {
    struct StatusCase {
        int status;
        DeezerError error;
        std::size_t requests;
    };
    // The last column counts requests: 404 and 501 are not repeated, while 503 and 429 are sent
    // five times before the policy gives up. The in-body loop adds nothing, since a rejected
    // status leaves it by an exception.
    const std::vector<StatusCase> cases{
        {404, DeezerError(Case::isrcNotFound), 1},
        {503, DeezerError(Case::serviceOffline), 5},
        {429, DeezerError(Case::rateLimitExceeded), 5},
        {501, DeezerError::apiError(501, ""), 1},
    };
    for (const auto& statusCase : cases) {
        // A fresh server for each case starts the request count at zero and leaves no queued
        // answers over from the case before.
        DeezerTestServer failing;
        failing.queueAnswers(std::vector<Answer>(5, {statusCase.status, "{}"}));
        const DeezerAPI client{failing.baseUrl(), [] { return 0.0; }};

        const auto error = failureOf([&] { client.lookupTrack(isrc, trackID); });

        ASSERT_TRUE(error) << statusCase.status;
        // Only the case is compared, because the message of an apiError holds the failure's
        // description, which the table leaves empty.
        EXPECT_EQ(error->errorCase(), statusCase.error.errorCase()) << statusCase.status;
        if (statusCase.error.errorCase() == Case::apiError) {
            EXPECT_EQ(error->code(), statusCase.status);
        }
        EXPECT_EQ(failing.requests().size(), statusCase.requests) << statusCase.status;
    }
    // This relies on 501 being the last entry of the table.
    EXPECT_THAT(errorLines().back(),
                StartsWith(prefix + "Deezer lookup failed: apiError(code: 501, message: "));
}

TEST_F(DeezerAPITest, AnswersThatDoNotReadAsATrackAreApiErrorsWithoutACode) {
    // In turn: text that is not JSON, an identifier of the wrong type, an album that is an array,
    // and an array in place of the whole object. Each comes with status 200, yet the code is -1,
    // since no status was rejected.
    for (const std::string body : {"<html>busy</html>", R"({"id": "3135556"})", R"({"album": []})", "[]"}) {
        server.queueAnswers({{200, body}});
        const auto error = failureOf([&] { lookup(); });
        ASSERT_TRUE(error) << body;
        EXPECT_EQ(error->errorCase(), Case::apiError) << body;
        EXPECT_EQ(error->code(), -1) << body;
    }
}

TEST_F(DeezerAPITest, AnUnreachableServerIsAnApiErrorWithoutACode) {
    const DeezerAPI client{unreachableBaseURL(), [] { return 0.0; }};

    const auto error = failureOf([&] { client.lookupTrack(isrc, trackID); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::apiError);
    EXPECT_EQ(error->code(), -1);
}

// An empty error object still counts as an error and gets code 0 and the fallback message. The
// third answer shows that an error outranks an identifier and link that would otherwise make a
// result.
TEST_F(DeezerAPITest, ErrorObjectsOfOtherCodesAreApiErrors) {
    server.queueAnswers(
        {{200, DeezerTestServer::errorBody(100, "Something went wrong")},
         {200, R"({"error": {}})"},
         {200, R"({"error": {"type": "Exception"}, "id": 1, "link": "https://www.deezer.com/track/1"})"}});

    EXPECT_EQ(failureOf([&] { lookup(); }), DeezerError::apiError(100, "Something went wrong"));
    EXPECT_EQ(failureOf([&] { lookup(); }), DeezerError::apiError(0, "Unknown error"));
    EXPECT_EQ(failureOf([&] { lookup(); }), DeezerError::apiError(0, "Unknown error"));
    // Each of the three lookups logs its own failure, so the first line belongs to code 100.
    EXPECT_EQ(errorLines().front(), prefix +
                                        "Deezer lookup failed (in-body error): apiError(code: 100, message: "
                                        "\"Something went wrong\")");
}

// A null error is read like a missing key; without that rule this complete track would be reported
// as an apiError with code 0.
TEST_F(DeezerAPITest, ANullErrorIsNoError) {
    auto track = DeezerTestServer::sampleTrack();
    track["error"] = nullptr;
    server.addTrack(isrc, track);

    EXPECT_TRUE(lookup());
}

TEST_F(DeezerAPITest, AnAnswerWithoutIdentifierOrValidLinkIsNoResult) {
    // The answers lack a link, lack an identifier, and carry a link with a space in it, which does
    // not parse as a URL.
    server.queueAnswers({{200, R"({"id": 1, "title": "Song"})"},
                         {200, R"({"link": "https://www.deezer.com/track/1"})"},
                         {200, R"({"id": 1, "link": "https://www.deezer.com/track/one two"})"}});

    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(lookup(), std::nullopt) << attempt;
    EXPECT_EQ(logged(platform::SystemLogLevel::info).back(), prefix + "Not found on Deezer");
    // Finding nothing usable is an ordinary outcome: it is logged as information and not as a
    // failure.
    EXPECT_THAT(errorLines(), IsEmpty());
}

TEST_F(DeezerAPITest, TheReleaseYearIsTheFirstPieceOfTheDate) {
    // Year 0 is kept as a value, unlike the empty date, which has no piece to read. Leading dashes
    // are skipped, but a first piece that is not a number ends the search, even with a year behind
    // it.
    const std::vector<std::pair<json, std::optional<int>>> cases{
        {"2019-05-17", 2019},       {"2019", 2019},      {"0000-00-00", 0},       {"", std::nullopt},
        {"May-2019", std::nullopt}, {"--1999-01", 1999}, {nullptr, std::nullopt},
    };
    for (const auto& [date, year] : cases) {
        auto track = DeezerTestServer::sampleTrack();
        track["release_date"] = date;
        server.addTrack(isrc, track);
        const auto found = lookup();
        // An unreadable date must cost only the year and not the whole result.
        ASSERT_TRUE(found) << date;
        EXPECT_EQ(found->releaseYear, year) << date;
    }
}

TEST_F(DeezerAPITest, AnAlbumWithoutCoverGivesItsTitleOnly) {
    auto track = DeezerTestServer::sampleTrack();
    // Replaces the whole album object, so the cover key is missing and not merely null.
    track["album"] = {{"title", "Discovery"}};
    server.addTrack(isrc, track);
    auto withoutAlbum = DeezerTestServer::sampleTrack();
    withoutAlbum.erase("album");
    server.addTrack("USRC17607839", withoutAlbum);

    const auto found = lookup();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->albumTitle, "Discovery");
    EXPECT_EQ(found->artworkURL, std::nullopt);

    const auto bare = lookup("USRC17607839");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->albumTitle, std::nullopt);
    EXPECT_EQ(bare->artworkURL, std::nullopt);
}

// With no track identifier to print, the ISRC takes its place between the brackets.
TEST_F(DeezerAPITest, WithoutATrackTheISRCLabelsTheLog) {
    server.addTrack(isrc, DeezerTestServer::sampleTrack());

    api.lookupTrack(isrc, std::nullopt);

    EXPECT_EQ(logged(platform::SystemLogLevel::info).front(), "[" + isrc + "] Looking up track on Deezer");
}

TEST_F(DeezerAPITest, TheISRCCannotLeaveItsPathSegment) {
    // How this lookup fails does not matter here; only the target that reached the server is
    // checked. With the slashes, question mark and hash escaped, the dots remain plain characters
    // within one segment.
    failureOf([&] { lookup("AB/../x?y#z"); });

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/track/isrc:AB%2F..%2Fx%3Fy%23z");
}

TEST(DeezerAPICancellationTest, AStopDuringAPauseEndsTheLookupWithoutAnotherRequest) {
    auto clock = std::make_shared<platform::TestClock>();
    // The scope must be in place before the client is built, since the client fetches its clock
    // once, in the constructor.
    const platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock); });
    DeezerTestServer server;
    server.queueAnswers({{200, DeezerTestServer::errorBody(4)}});
    const DeezerAPI api{server.baseUrl(), [] { return 0.0; }};
    std::stop_source stop;

    // The lookup blocks in its pause, so it runs on a second thread while this one requests the
    // stop.
    auto lookup =
        std::async(std::launch::async, [&] { return api.lookupTrack(isrc, trackID, stop.get_token()); });
    // Waiting for the sleeper makes sure that the stop falls into the pause and not into the
    // request before it.
    ASSERT_TRUE(clock->waitForSleepers(1));
    stop.request_stop();

    // The exception thrown on the other thread comes out of get().
    EXPECT_THROW(lookup.get(), platform::CancellationError);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(DeezerErrorTest, EachErrorHasItsKeyAndText) {
    struct TextCase {
        DeezerError error;
        std::string key;
        std::string text;
    };
    // The keys do not follow the case names everywhere: rateLimitExceeded uses "rateLimited" and
    // serviceOffline uses "serviceUnavailable".
    const std::vector<TextCase> cases{
        {DeezerError::apiError(100, "Quota"), "channel.error.deezer.apiError", "Deezer API error 100: Quota"},
        {DeezerError(Case::isrcNotFound), "channel.error.deezer.isrcNotFound", "ISRC not found in Deezer"},
        {DeezerError(Case::rateLimitExceeded), "channel.error.deezer.rateLimited",
         "Deezer rate limit exceeded"},
        {DeezerError(Case::serviceOffline), "channel.error.deezer.serviceUnavailable",
         "Deezer service is temporarily unavailable"},
    };
    for (const auto& textCase : cases) {
        EXPECT_EQ(textCase.error.localizationKey(), textCase.key);
        EXPECT_EQ(textCase.error.englishText(), textCase.text);
        EXPECT_EQ(std::string(textCase.error.what()), textCase.text);
    }
    // Two errors of the same case and code still differ when their messages do.
    EXPECT_NE(DeezerError::apiError(1, "a"), DeezerError::apiError(1, "b"));
}

} // namespace
} // namespace orvell
