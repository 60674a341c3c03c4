/*
 * Drives one SpotifyAPI against a scripted test server and checks both sides of each exchange:
 * what the caller gets back and what the server received. A test queues answers or moves the test
 * clock, calls an operation, then reads the recorded requests and log lines. The API object keeps
 * its application token and search pause between calls, so within a test the order of searches and
 * clock steps decides whether a call reaches the server. Expectations on the complete log
 * therefore come before calls that would add further lines.
 */
#include "core/channels/spotify/SpotifyAPI.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "core/channels/spotify/testing/SpotifyTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Level = platform::SystemLogLevel;
using Case = SpotifyError::Case;
using Answer = SpotifyTestServer::Answer;

// The literal must stay a valid UUID, because the parse result is dereferenced without a check
// while the program starts.
const platform::UUID trackID = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Fixes the error type, so that a test can compare the thrown error as a value or look at its case
// and code separately.
template <class Operation>
std::optional<SpotifyError> failure(Operation&& operation) {
    return failureOf<SpotifyError>(std::forward<Operation>(operation));
}

// Members are built in declaration order and destroyed in reverse: the server must exist before
// its hosts are passed to the API, and the credentials must outlive the provider that reads them.
class SpotifyAPITest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;
    SpotifyTestServer spotify;
    std::optional<SpotifyClientCredentials> credentials =
        SpotifyClientCredentials{SpotifyTestServer::clientID, SpotifyTestServer::clientSecret};
    // The provider reads the member at each call rather than copying it now, so a test can take
    // the credentials away after construction.
    SpotifyAPI api{[this] { return credentials; }, spotify.hosts()};

    // Moves the test clock without waiting. It accepts fractions of a second, which the pause test
    // needs to stop just short of a deadline.
    void advance(std::chrono::duration<double> by) {
        environment.client().setNow(environment.client().now() +
                                    std::chrono::duration_cast<platform::Date::duration>(by));
    }
    // Counts grants of every kind, since user code exchanges and refreshes post to the same path
    // as the application token request.
    std::size_t tokenRequests() const { return spotify.requests("/api/token").size(); }
    std::size_t searchRequests() const { return spotify.requests("/v1/search").size(); }
    std::vector<std::string> info() const { return environment.logged(SpotifyAPI::logCategory, Level::info); }
    std::vector<std::string> errors() const {
        return environment.logged(SpotifyAPI::logCategory, Level::error);
    }
};

TEST_F(SpotifyAPITest, anISRCSearchGetsAnApplicationTokenAndAsksForOneTrack) {
    const auto result = api.searchByISRC("USUM71703861", trackID, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, "4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_EQ(result->artworkURL, "https://i.scdn.co/image/large");

    const auto search = spotify.requests("/v1/search").at(0);
    // Compares the whole parameter map, so an extra or repeated parameter fails as well as a
    // missing one.
    EXPECT_EQ(search.query, (std::multimap<std::string, std::string>{
                                {"limit", "1"}, {"q", "isrc:USUM71703861"}, {"type", "track"}}));
    EXPECT_THAT(search.headers.value("Authorization"),
                ::testing::Optional(::testing::StartsWith("Bearer app-token-")));
    const auto grant = spotify.requests("/api/token").at(0);
    EXPECT_EQ(grant.body, "grant_type=client_credentials&client_id=client-1234&client_secret=secret-5678");

    const std::string prefix = "[E621E1F8-C36C-495A-93FC-0C247A3E6E5F] ";
    // The order shows that the token is fetched inside the search, after its first line. The token
    // lines carry no prefix, unlike the search lines around them.
    EXPECT_THAT(info(), ElementsAre(prefix + "Searching Spotify by ISRC", "Fetching client credentials token",
                                    "Client credentials token obtained",
                                    prefix + "Found on Spotify: 4uLU6hMCjMI75M1A2tKUQC"));
    for (const auto& line : info())
        EXPECT_THAT(line, ::testing::Not(HasSubstr(SpotifyTestServer::clientSecret)));
}

TEST_F(SpotifyAPITest, anArtistTitleSearchQuotesBothValuesSoThatNeitherAddsFields) {
    api.searchByArtistTitle("The Band", R"(Song "x" track:Other)", std::nullopt, {});
    const auto query = spotify.requests("/v1/search").at(0).query.find("q")->second;
    // Each inner quote becomes a space, which together with the space beside it leaves two around
    // x. The text track:Other stays inside the outer quotes and so remains part of the title.
    EXPECT_EQ(query, R"(artist:"The Band" track:"Song  x  track:Other")");
    // Without a track identifier the lines carry no prefix.
    EXPECT_THAT(info(), Contains("Searching Spotify by artist+title"));
    EXPECT_THAT(info(), Contains("Found on Spotify: 4uLU6hMCjMI75M1A2tKUQC"));
}

TEST_F(SpotifyAPITest, anISRCSearchWithoutTrackIDIsPrefixedWithTheISRCAndAnEmptyAnswerIsNotFound) {
    // An empty item list is a successful answer without a hit, so the search returns nothing
    // instead of throwing.
    spotify.setSearchItems(json::array());
    EXPECT_EQ(api.searchByISRC("GBAYE0601498", std::nullopt, {}), std::nullopt);
    EXPECT_THAT(info(), Contains("[GBAYE0601498] Not found on Spotify by ISRC"));
}

TEST_F(SpotifyAPITest, theApplicationTokenServesUntilAMinuteBeforeItExpires) {
    api.searchByISRC("A", std::nullopt, {});
    // With a lifetime of 3600 seconds and a margin of 60, the token serves while its age is below
    // 3540 seconds. At 3539 it is reused, and one second later a second one is requested.
    advance(std::chrono::seconds(3539));
    api.searchByISRC("A", std::nullopt, {});
    EXPECT_EQ(tokenRequests(), 1u);
    advance(std::chrono::seconds(1));
    api.searchByISRC("A", std::nullopt, {});
    EXPECT_EQ(tokenRequests(), 2u);

    // A token that lives a minute or less is never reused.
    spotify.setExpiresIn(60);
    // Two hours outlast the token still cached from before, so the next search receives one with
    // the 60 second lifetime. The margin uses up that whole lifetime, so both searches fetch: two
    // earlier requests plus two make four.
    advance(std::chrono::hours(2));
    api.searchByISRC("A", std::nullopt, {});
    api.searchByISRC("A", std::nullopt, {});
    EXPECT_EQ(tokenRequests(), 4u);
}

TEST_F(SpotifyAPITest, withoutCredentialsSearchesFailUnconfiguredWhileUserTokenOperationsWork) {
    credentials.reset();
    EXPECT_EQ(failure([&] { api.searchByISRC("A", std::nullopt, {}); }), SpotifyError(Case::notConfigured));
    EXPECT_EQ(failure([&] { api.searchByArtistTitle("a", "t", std::nullopt, {}); }),
              SpotifyError(Case::notConfigured));
    // Checked before the refresh below, which posts to the same token path. Zero on both paths
    // shows that missing credentials fail a search before anything is sent.
    EXPECT_EQ(tokenRequests(), 0u);
    EXPECT_EQ(searchRequests(), 0u);

    const auto [access, refresh] = spotify.issueUserTokens();
    api.saveToLibrary("t1", access, std::nullopt, {});
    EXPECT_EQ(api.getUserPlaylists(access, {}).size(), 2u);
    EXPECT_EQ(api.getCurrentUser(access, {}), (SpotifyUserProfile{.id = "user-42", .displayName = "Alice"}));
    EXPECT_EQ(api.refreshAccessToken(refresh, SpotifyTestServer::clientID, {}).accessToken.substr(0, 12),
              "user-access-");
}

TEST_F(SpotifyAPITest, aRefusedApplicationTokenIsDroppedAndTheNextSearchFetchesANewOne) {
    api.searchByISRC("A", std::nullopt, {});
    // Only one refusal is queued. A retry inside the same call would have met the server's normal
    // answer and succeeded, so the error also shows that a 401 is not repeated.
    spotify.answerNext("/v1/search", {{.status = 401, .body = R"({"error":{"status":401}})"}});
    EXPECT_EQ(failure([&] { api.searchByISRC("A", std::nullopt, {}); }), SpotifyError(Case::invalidToken));
    EXPECT_THAT(errors(), Contains("[A] ISRC search failed: invalidToken"));
    api.searchByISRC("A", std::nullopt, {});
    // The first search fetched a token, the refused one reused it, and the last had to fetch
    // again: two requests for three searches.
    EXPECT_EQ(tokenRequests(), 2u);
}

TEST_F(SpotifyAPITest, aRateLimitedSearchPausesSearchesForTheAnnouncedTime) {
    struct Pause {
        std::vector<std::pair<std::string, std::string>> headers;
        double seconds;
        std::string logged;
    };
    // Fractions count towards the pause but are cut off in the log, so 12.7 logs as 12s. A missing
    // header, a date or a number with a unit falls back to the 30 second window.
    const std::vector<Pause> cases{
        {{{"Retry-After", "12"}}, 12, "12s"},
        {{{"Retry-After", "12.7"}}, 12.7, "12s"},
        {{}, 30, "30s"},
        {{{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 30, "30s"},
        {{{"Retry-After", "12s"}}, 30, "30s"},
    };
    for (const auto& pause : cases) {
        // An hour exceeds each pause in the table, so no case starts inside the pause of the one
        // before.
        advance(std::chrono::hours(1));
        spotify.answerNext("/v1/search", {{.status = 429, .headers = pause.headers}});
        EXPECT_EQ(failure([&] { api.searchByISRC("A", trackID, {}); }), SpotifyError(Case::rateLimited));
        EXPECT_THAT(info(), Contains("[E621E1F8-C36C-495A-93FC-0C247A3E6E5F] Rate-limited, pausing Spotify "
                                     "requests for " +
                                     pause.logged));
        // Taken after the 429 has been counted, so an unchanged number below proves that the
        // paused search was turned away without a request.
        const auto searches = searchRequests();
        advance(std::chrono::duration<double>(pause.seconds - 0.01));
        // The pause began with an ISRC search and is tested with an artist and title search,
        // because both kinds share it.
        EXPECT_EQ(failure([&] { api.searchByArtistTitle("a", "t", std::nullopt, {}); }),
                  SpotifyError(Case::rateLimited));
        EXPECT_EQ(searchRequests(), searches) << pause.seconds;
        // The last hundredth completes the pause. For the 12.7 case the search is still refused at
        // 12.69 seconds and allowed at 12.7.
        advance(std::chrono::duration<double>(0.01));
        EXPECT_TRUE(api.searchByISRC("A", std::nullopt, {})) << pause.seconds;
    }
    EXPECT_THAT(info(), Contains("Spotify rate-limited, skipping artist+title search"));
}

TEST_F(SpotifyAPITest, aNegativeWaitEndsThePauseInThePastAndOtherOperationsAreNeverPaused) {
    // A wait of -5 is taken as a number, not replaced by the 30 second window, so the pause ends
    // five seconds before now and the next search passes with no clock step.
    spotify.answerNext("/v1/search", {{.status = 429, .headers = {{"Retry-After", "-5"}}}});
    EXPECT_THROW(api.searchByISRC("A", std::nullopt, {}), SpotifyError);
    EXPECT_TRUE(api.searchByISRC("A", std::nullopt, {}));

    spotify.answerNext("/v1/search", {{.status = 429}});
    EXPECT_THROW(api.searchByISRC("A", std::nullopt, {}), SpotifyError);
    const auto [access, refresh] = spotify.issueUserTokens();
    // Runs while the 30 second search pause is still in force, as the clock has not moved since.
    api.saveToLibrary("t1", access, std::nullopt, {});
    // A 429 outside the searches is reported and pauses nothing further.
    spotify.answerNext("/v1/me/library", {{.status = 429}});
    EXPECT_EQ(failure([&] { api.removeFromLibrary("t1", access, std::nullopt, {}); }),
              SpotifyError(Case::rateLimited));
}

// The attempts column counts the first request too, so 5 means four retries. Statuses 500, 503,
// 504 and 408 are repeated, while 501 and 404 fail at once. A 408 keeps its status as the error
// code although it is retried.
TEST_F(SpotifyAPITest, failedRequestsMapByStatusAfterTheRetriesTheirPolicyGrants) {
    struct Mapping {
        int status;
        std::size_t attempts;
        Case errorCase;
        int code;
    };
    const std::vector<Mapping> cases{
        {503, 5, Case::serviceOffline, 0}, {500, 5, Case::serviceOffline, 0},
        {504, 5, Case::serviceOffline, 0}, {408, 5, Case::apiError, 408},
        {501, 1, Case::apiError, 501},     {404, 1, Case::apiError, 404},
    };
    api.searchByISRC("A", std::nullopt, {});
    for (const auto& mapping : cases) {
        const auto before = searchRequests();
        spotify.answerNext("/v1/search",
                           std::vector<Answer>(mapping.attempts, Answer{.status = mapping.status}));
        const auto error = failure([&] { api.searchByISRC("A", std::nullopt, {}); });
        ASSERT_TRUE(error) << mapping.status;
        EXPECT_EQ(error->errorCase(), mapping.errorCase) << mapping.status;
        EXPECT_EQ(error->code(), mapping.code) << mapping.status;
        EXPECT_EQ(searchRequests() - before, mapping.attempts) << mapping.status;
    }
}

TEST_F(SpotifyAPITest, anUndecodableAnswerOrNoAnswerIsAnAPIErrorWithoutCode) {
    api.searchByISRC("A", std::nullopt, {});
    // The body is valid JSON but its tracks object has no items. That counts as a failure, unlike
    // the empty item list, which means not found.
    spotify.answerNext("/v1/search", {{.status = 200, .body = R"({"tracks":{}})"}});
    const auto undecodable = failure([&] { api.searchByISRC("A", std::nullopt, {}); });
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->code(), -1);

    SpotifyAPI offline([this] { return credentials; },
                       {.api = unreachableBaseURL(), .accounts = unreachableBaseURL()});
    // The profile request carries the user's token, so the only connection tried is the one to the
    // API host, and no application token is needed first.
    const auto unreachable = failure([&] { offline.getCurrentUser("token", {}); });
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->errorCase(), Case::apiError);
    EXPECT_EQ(unreachable->code(), -1);
}

TEST_F(SpotifyAPITest, libraryChangesSendTheTrackURIAndTakeAnEmptyAnswer) {
    const auto [access, refresh] = spotify.issueUserTokens();
    api.saveToLibrary("t1", access, trackID, {});
    EXPECT_EQ(spotify.library(), (std::set<std::string>{"spotify:track:t1"}));
    const auto put = spotify.requests("/v1/me/library").at(0);
    EXPECT_EQ(put.method, "PUT");
    // The colons in the URI stay unencoded in the query value.
    EXPECT_EQ(put.target, "/v1/me/library?uris=spotify:track:t1");
    EXPECT_EQ(put.headers.value("Authorization"), "Bearer " + access);

    // Without an internal identifier the log prefix falls back to the Spotify track identifier,
    // here t1.
    api.removeFromLibrary("t1", access, std::nullopt, {});
    EXPECT_TRUE(spotify.library().empty());
    // Compares the complete list, so it has to come before the refused save below, which logs
    // again.
    EXPECT_THAT(info(),
                ElementsAre("[E621E1F8-C36C-495A-93FC-0C247A3E6E5F] Saving to Spotify library",
                            "[E621E1F8-C36C-495A-93FC-0C247A3E6E5F] Saved to Spotify library",
                            "[t1] Removing from Spotify library", "[t1] Removed from Spotify library"));

    EXPECT_EQ(failure([&] { api.saveToLibrary("t1", "wrong", std::nullopt, {}); }),
              SpotifyError(Case::invalidToken));
    EXPECT_THAT(errors(), Contains("[t1] Save failed: invalidToken"));
}

TEST_F(SpotifyAPITest, aPlaylistAddSendsOneURIAndNeedsABodyUnlessNoContent) {
    const auto [access, refresh] = spotify.issueUserTokens();
    api.addToPlaylist("p1", "t1", access, std::nullopt, {});
    const auto post = spotify.requests("/v1/playlists/p1/items").at(0);
    EXPECT_EQ(json::parse(post.body), json::parse(R"({"uris":["spotify:track:t1"]})"));
    EXPECT_EQ(post.headers.value("Content-Type"), "application/json");

    // A 204 is accepted without a body, whereas the 200 with an empty body that follows fails to
    // decode and gives code -1.
    spotify.answerNext("/v1/playlists/p1/items", {{.status = 204}});
    api.addToPlaylist("p1", "t1", access, std::nullopt, {});
    spotify.answerNext("/v1/playlists/p1/items", {{.status = 200}});
    const auto empty = failure([&] { api.addToPlaylist("p1", "t1", access, std::nullopt, {}); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code(), -1);
    EXPECT_THAT(info(), Contains("[t1] Added to playlist p1"));
}

TEST_F(SpotifyAPITest, theUserGrantsSendTheirFormsWithoutTheSecret) {
    const auto tokens = api.exchangeCode(SpotifyTestServer::authorizationCode, std::string(43, 'v'),
                                         SpotifyTestServer::redirectURI, SpotifyTestServer::clientID, {});
    ASSERT_TRUE(tokens.refreshToken);
    EXPECT_EQ(tokens.expiresIn, 3600);
    EXPECT_EQ(
        spotify.requests("/api/token").at(0).body,
        "grant_type=authorization_code&code=code-abc&redirect_uri=orvell%3A%2F%2Foauth%2Fspotify&client_id="
        "client-1234&code_verifier=" +
            std::string(43, 'v'));

    // The server now answers a refresh without a new refresh token. The result then holds none,
    // and the caller has to keep using the one it sent.
    spotify.setRotatesRefreshTokens(false);
    const auto refreshed = api.refreshAccessToken(*tokens.refreshToken, SpotifyTestServer::clientID, {});
    EXPECT_EQ(refreshed.refreshToken, std::nullopt);
    EXPECT_EQ(spotify.requests("/api/token").at(1).body,
              "grant_type=refresh_token&refresh_token=" + *tokens.refreshToken + "&client_id=client-1234");
    EXPECT_THAT(info(), ElementsAre("Exchanging authorization code for tokens", "Token exchange successful",
                                    "Refreshing access token", "Token refresh successful"));

    EXPECT_EQ(failure([&] { api.refreshAccessToken("unknown", SpotifyTestServer::clientID, {}); })->code(),
              400);
    // The refused refresh token must not appear in the error lines, even though it was part of the
    // failed request.
    for (const auto& line : errors())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("unknown")));
}

TEST_F(SpotifyAPITest, onlyTheFirstPageOfPlaylistsIsAskedFor) {
    const auto [access, refresh] = spotify.issueUserTokens();
    EXPECT_EQ(
        api.getUserPlaylists(access, {}),
        (std::vector<SpotifyPlaylistSummary>{{.id = "p1", .name = "Mix"}, {.id = "p2", .name = "Chill"}}));
    // The page size of 50 is the only parameter; no offset is sent.
    EXPECT_EQ(spotify.requests("/v1/me/playlists").at(0).target, "/v1/me/playlists?limit=50");
    EXPECT_THAT(info(), ElementsAre("Fetching user playlists", "Found 2 playlists"));
}

TEST_F(SpotifyAPITest, theHostsAreSettingsWithThePublicOnesAsDefaults) {
    EXPECT_EQ(SpotifyHosts::configured().api, "https://api.spotify.com");
    EXPECT_EQ(SpotifyHosts::configured().accounts, "https://accounts.spotify.com");
    // The trailing slash is dropped from the configured value, while the accounts value without
    // one comes back unchanged. Request paths begin with a slash of their own, so a kept one would
    // be doubled.
    environment.settings().set("spotifyAPIOrigin", std::string("https://api.example/"));
    environment.settings().set("spotifyAccountsOrigin", std::string("https://accounts.example"));
    EXPECT_EQ(SpotifyHosts::configured().api, "https://api.example");
    EXPECT_EQ(SpotifyHosts::configured().accounts, "https://accounts.example");
}

} // namespace
} // namespace orvell
