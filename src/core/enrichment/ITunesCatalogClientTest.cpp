/*
 * Runs the live catalogue client against a small HTTP server on this machine and checks both
 * directions: the request targets it sends, and the songs or errors it makes of the answers. The
 * fixture owns one server and a client bound to its address; a test registers a canned answer,
 * calls the client and then reads the server's recorded requests. Tests that loop over failure
 * statuses or malformed bodies start a new server for each case, so handlers and request counts do
 * not carry over. The last test needs no server and reads the search origin out of the settings.
 */
#include "core/enrichment/ITunesCatalogClient.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;

// A track of the catalogue as the web service describes it.
constexpr auto songJSON = R"({"wrapperType": "track", "kind": "song", "trackId": 1440857781,
    "artistId": 657515, "artistName": "Massive Attack", "collectionName": "Mezzanine",
    "trackName": "Teardrop", "releaseDate": "1998-04-20T07:00:00Z", "trackTimeMillis": 330773})";

// What songJSON must become: the numeric identifiers turn into text, 330773 milliseconds into
// 330.773 seconds, and the release time keeps its seven hours past midnight UTC.
const CatalogSong teardrop{.id = "1440857781",
                           .title = "Teardrop",
                           .artistName = "Massive Attack",
                           .albumTitle = "Mezzanine",
                           .releaseDate = platform::Date(std::chrono::sys_days(1998y / 4 / 20) + 7h),
                           .duration = 330.773,
                           .artists = {{.id = "657515", .name = "Massive Attack"}}};

class ITunesCatalogClientTest : public ::testing::Test {
protected:
    // The handler captures status and body by value because it runs when a request arrives, after
    // this call has returned.
    void answer(std::string path, int status, std::string body) {
        server.server().Get(path, [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        });
    }

    // The count stays 1 even when several objects are passed. One test below passes three and
    // still expects the third to be found.
    std::string answerWith(const std::string& results) {
        return R"({"resultCount": 1, "results": [)" + results + "]}";
    }

    ClientTestEnvironment environment;
    platform::TestHttpServer server;
    // The server must be declared above, since its address is read here. The added slash must not
    // double the one in the path: the targets expected below begin with a single slash.
    ITunesCatalogClient client = ITunesCatalogClient::live(server.baseUrl() + "/");
};

TEST_F(ITunesCatalogClientTest, ASongFoundByIdentifierComesWithItsArtist) {
    answer("/lookup", 200, answerWith(songJSON));

    EXPECT_EQ(client.songsWithID("1440857781", {}), std::vector{teardrop});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/lookup?id=1440857781");
}

TEST_F(ITunesCatalogClientTest, ASearchAsksForOneSongOfTheTermAndLeavesArtistsOut) {
    answer("/search", 200, answerWith(songJSON));

    // The answer still carries an artist identifier, as in the lookup test, so the empty artist
    // list comes from the way of asking and not from missing data.
    auto expected = teardrop;
    expected.artists.clear();
    EXPECT_EQ(client.searchSongs("Massive Attack Teardrop", 1, {}), std::vector{expected});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Spaces in the term are sent as %20, and the limit is the call's second argument.
    EXPECT_EQ(requests[0].target, "/search?term=Massive%20Attack%20Teardrop&media=music&entity=song&limit=1");
}

TEST_F(ITunesCatalogClientTest, OnlySongsCountAndMissingDetailsStayAbsent) {
    // The first two results are no songs and are dropped. The third has an unreadable date, which
    // leaves that field empty instead of failing the whole answer.
    answer("/lookup", 200, answerWith(R"({"wrapperType": "collection", "collectionId": 1},
                         {"wrapperType": "track", "kind": "music-video", "trackId": 2},
                         {"wrapperType": "track", "kind": "song", "trackId": 3, "releaseDate": "soon"})"));

    EXPECT_EQ(client.songsWithID("3", {}), std::vector{CatalogSong{.id = "3"}});
}

TEST_F(ITunesCatalogClientTest, NothingFoundIsAnEmptyList) {
    answer("/lookup", 200, R"({"resultCount": 0, "results": []})");

    EXPECT_TRUE(client.songsWithID("1", {}).empty());
}

TEST_F(ITunesCatalogClientTest, AnIdentifierTheCatalogueCannotHaveIsNotSent) {
    // None of these is a plain run of digits. The third would add a second parameter to the query
    // if it were pasted in as it stands.
    for (const std::string id : {"", "12a", "1&id=2", "-5"})
        EXPECT_TRUE(client.songsWithID(id, {}).empty()) << id;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ITunesCatalogClientTest, AFailureStatusIsThrownWithItsCode) {
    // The second number is the total of requests expected: 503 is sent once and repeated four
    // times, while 404 and 403 end the call at the first answer.
    const struct {
        int status;
        std::size_t requests;
    } cases[] = {{404, 1}, {403, 1}, {503, 5}};
    for (const auto& testCase : cases) {
        // The handler refers to the loop's testCase, which outlives this server because the server
        // is destroyed at the end of each round.
        platform::TestHttpServer failing;
        failing.server().Get("/lookup", [&](const httplib::Request&, httplib::Response& response) {
            response.status = testCase.status;
        });
        const auto failingClient = ITunesCatalogClient::live(failing.baseUrl());

        const auto error = failureOf<HttpRequestError>([&] { failingClient.songsWithID("1", {}); });

        ASSERT_TRUE(error) << testCase.status;
        EXPECT_EQ(error->statusCode(), testCase.status);
        EXPECT_EQ(failing.requests().size(), testCase.requests)
            << "a server error is retried, others are not";
    }
}

TEST_F(ITunesCatalogClientTest, AMalformedAnswerFailsAsUndecodable) {
    // In turn: no JSON at all, results that are an object instead of a list, a song whose
    // identifier is not a number, and a list entry that is no object.
    for (const std::string body :
         {"<html>busy</html>", R"({"results": {}})",
          R"({"results": [{"wrapperType": "track", "kind": "song", "trackId": "x"}]})",
          R"({"results": [3]})"}) {
        platform::TestHttpServer malformed;
        // No status is set, so httplib answers 200 and the body alone causes the failure.
        malformed.server().Get("/search", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });

        const auto error = failureOf<HttpRequestError>(
            [&] { ITunesCatalogClient::live(malformed.baseUrl()).searchSongs("a", 1, {}); });

        ASSERT_TRUE(error) << body;
        EXPECT_EQ(error->kind(), HttpRequestError::Kind::decodingFailed) << body;
    }
}

TEST_F(ITunesCatalogClientTest, NoServerIsATransportFailure) {
    const auto error = failureOf<HttpRequestError>(
        [&] { ITunesCatalogClient::live(unreachableBaseURL()).songsWithID("1", {}); });

    ASSERT_TRUE(error);
    // Without an answer there is no status to compare, so the kind of the error tells this case
    // apart.
    EXPECT_EQ(error->kind(), HttpRequestError::Kind::transport);
}

TEST(ITunesSearchOrigin, IsTheSettingWhenOneIsStored) {
    const auto settings = platform::dependency<platform::UserDefaultsKey>();
    // Asked before and after the setting is stored: the second answer differs, so the origin must
    // be read at the call and not kept from the first one.
    EXPECT_EQ(iTunesSearchOrigin(), "https://itunes.apple.com");
    settings->set("iTunesSearchOrigin", std::string("http://127.0.0.1:8100"));
    EXPECT_EQ(iTunesSearchOrigin(), "http://127.0.0.1:8100");
}

} // namespace
} // namespace orvell
