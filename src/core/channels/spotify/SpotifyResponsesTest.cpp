/*
 * Exercises the decoders and makeTrackResult on JSON built in memory, without a server. Most
 * search tests start from the complete hit below, change one part and run it through resultOf,
 * which decodes and converts in one go. That way a failure points at the changed part, and a test
 * may see either a missing result or a JSONShapeError, depending on which of the two steps
 * objects.
 */
#include "core/channels/spotify/SpotifyResponses.h"

#include "core/channels/http/ResponseDecoding.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using nlohmann::json;

// The data is uneven on purpose of the checks below: the first artist has no URI, one image has no
// height, and the tallest image is third. Taking the first or last image would give the wrong
// artwork.
json hit() {
    return json::parse(R"({
        "id": "t1", "name": "Song", "duration_ms": 215000,
        "artists": [{"id": "a0", "name": "First"}, {"id": "a1", "name": "Second", "uri": "spotify:artist:a1"}],
        "album": {"name": "Album", "release_date": "1999-05-01",
                  "images": [{"url": "https://i/300", "height": 300}, {"url": "https://i/none"},
                             {"url": "https://i/640", "height": 640}, {"url": "https://i/64", "height": 64}]},
        "external_urls": {"spotify": "https://open.spotify.com/track/t1"}})");
}

json searchBody(json items) {
    return {{"tracks", {{"items", std::move(items)}}}};
}

// A shape error thrown by decode passes through; an empty optional means the body decoded but held
// no usable hit.
std::optional<SpotifyTrackResult> resultOf(const json& items) {
    return makeTrackResult(SpotifySearchResponse::decode(searchBody(items)));
}

TEST(SpotifyResponses, aHitBecomesAResultWithTheTallestImageAndTheArtistsThatHaveURIs) {
    const auto result = resultOf(json::array({hit()}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, "t1");
    EXPECT_EQ(result->url, "https://open.spotify.com/track/t1");
    EXPECT_EQ(result->name, "Song");
    // The first artist names the result although it has no URI, and is left out of the list.
    EXPECT_EQ(result->artist, "First");
    EXPECT_EQ(result->artists,
              (std::vector<SpotifyArtistInfo>{{.id = "a1", .name = "Second", .uri = "spotify:artist:a1"}}));
    EXPECT_EQ(result->albumTitle, "Album");
    EXPECT_EQ(result->releaseDate, "1999-05-01");
    EXPECT_EQ(result->releaseYear, 1999);
    EXPECT_EQ(result->artworkURL, "https://i/640");
    EXPECT_EQ(result->durationMs, 215000);
}

TEST(SpotifyResponses, aFirstHitWithoutAUsablePageGivesNoResultEvenWhenLaterHitsHaveOne) {
    auto first = hit();
    // An empty object satisfies the decoder, so it is makeTrackResult that gives up here, without
    // looking at the second, complete hit.
    first["external_urls"] = json::object();
    EXPECT_FALSE(resultOf(json::array({first, hit()})));
    first["external_urls"]["spotify"] = "not a url";
    EXPECT_FALSE(resultOf(json::array({first, hit()})));
    EXPECT_FALSE(resultOf(json::array()));
}

TEST(SpotifyResponses, albumPartsMayBeMissing) {
    auto item = hit();
    // A null list reads like a missing one and leaves the artwork empty.
    item["album"]["images"] = nullptr;
    EXPECT_EQ(resultOf(json::array({item}))->artworkURL, std::nullopt);
    item.erase("album");
    const auto result = resultOf(json::array({item}));
    EXPECT_EQ(result->albumTitle, std::nullopt);
    EXPECT_EQ(result->releaseYear, std::nullopt);
    // The "artists" key must exist but may be empty, which leaves the artist name an empty string.
    item["artists"] = json::array();
    EXPECT_EQ(resultOf(json::array({item}))->artist, "");
}

TEST(SpotifyResponses, anImageWithoutHeightRanksAfterEveryMeasuredOneAndAnInvalidTallestGivesNone) {
    auto item = hit();
    // The unmeasured image counts as height 0 and so loses to height 1, although it comes first.
    item["album"]["images"] =
        json::parse(R"([{"url": "https://i/none"}, {"url": "https://i/1", "height": 1}])");
    EXPECT_EQ(resultOf(json::array({item}))->artworkURL, "https://i/1");
    // Height 9 wins the ranking before its URL is checked, so the valid image of height 1 is not
    // used instead.
    item["album"]["images"] =
        json::parse(R"([{"url": "bad url", "height": 9}, {"url": "https://i/1", "height": 1}])");
    EXPECT_EQ(resultOf(json::array({item}))->artworkURL, std::nullopt);
}

TEST(SpotifyResponses, theReleaseYearIsTheFirstFourCharactersAsAnInteger) {
    // A sign takes up one of the four characters, so "+199" gives 199 and "-999" stays negative.
    // "99" is too short, and " 199" fails because from_chars does not skip leading spaces.
    const std::vector<std::pair<std::string, std::optional<int>>> cases{
        {"1999", 1999}, {"2001-02-03", 2001}, {"99", std::nullopt},   {"abcd-01-01", std::nullopt},
        {"-999", -999}, {"+199", 199},        {"19x9", std::nullopt}, {" 199", std::nullopt},
    };
    for (const auto& [date, year] : cases)
        EXPECT_EQ(releaseYear(date), year) << date;
}

TEST(SpotifyResponses, bodiesThatBreakTheShapeDoNotDecode) {
    // Three different breaches: a required object missing, a required key missing inside a list
    // element, and an optional key with a value of the wrong type.
    auto noExternalURLs = hit();
    noExternalURLs.erase("external_urls");
    auto artistWithoutName = hit();
    artistWithoutName["artists"][0].erase("name");
    auto stringDuration = hit();
    stringDuration["duration_ms"] = "215000";
    for (const auto& item : {noExternalURLs, artistWithoutName, stringDuration})
        EXPECT_THROW(SpotifySearchResponse::decode(searchBody(json::array({item}))), JSONShapeError) << item;
    EXPECT_THROW(SpotifySearchResponse::decode(json::object()), JSONShapeError);
    // Null does not count as an empty list for a required array.
    EXPECT_THROW(SpotifySearchResponse::decode({{"tracks", {{"items", nullptr}}}}), JSONShapeError);
}

TEST(SpotifyResponses, theTokenAnswerNeedsItsTypeAndTakesANullRefreshToken) {
    // The lifetime is passed on as received, even when negative, and a null refresh token becomes
    // an absent one.
    const auto token = SpotifyTokenAPIResponse::decode(
        {{"access_token", "a"}, {"token_type", "Bearer"}, {"expires_in", -5}, {"refresh_token", nullptr}});
    EXPECT_EQ(token.accessToken, "a");
    EXPECT_EQ(token.expiresIn, -5);
    EXPECT_EQ(token.refreshToken, std::nullopt);
    EXPECT_THROW(SpotifyTokenAPIResponse::decode({{"access_token", "a"}, {"expires_in", 3600}}),
                 JSONShapeError);
    // A number sent as text is refused, not converted.
    EXPECT_THROW(SpotifyTokenAPIResponse::decode(
                     {{"access_token", "a"}, {"token_type", "Bearer"}, {"expires_in", "1"}}),
                 JSONShapeError);
}

TEST(SpotifyResponses, aProfileWithoutDisplayNameIsNamedByItsID) {
    // A null display name falls back to the ID just as a missing one would.
    EXPECT_EQ(decodeSpotifyUserProfile({{"id", "u1"}, {"display_name", nullptr}}),
              (SpotifyUserProfile{.id = "u1", .displayName = "u1"}));
    EXPECT_EQ(decodeSpotifyUserProfile({{"id", "u1"}, {"display_name", "Alice"}}).displayName, "Alice");
    EXPECT_THROW(decodeSpotifyUserProfile({{"display_name", "Alice"}}), JSONShapeError);
}

TEST(SpotifyResponses, thePlaylistBodyHoldsOneTrackURI) {
    // Comparing the dumped text also pins that the single URI is wrapped in an array.
    EXPECT_EQ(addToPlaylistPayload("t1").dump(), R"({"uris":["spotify:track:t1"]})");
    EXPECT_EQ(decodeSpotifyPlaylists({{"items", {{{"id", "p"}, {"name", "n"}}}}}),
              (std::vector<SpotifyPlaylistSummary>{{.id = "p", .name = "n"}}));
}

} // namespace
} // namespace orvell
