/*
 * Checks the request bodies that are built from a listen, mainly through a table of listens and
 * the JSON expected for each. A row's listen goes through makeListen and json(), and the result is
 * compared with the row's text after the application version has been put in. Each body is also
 * held against the format rules that come with the test server. Separate tests cover the rounding
 * of listen times and the two small bodies for feedback and deletion.
 */
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"

#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "plintha/appdetails/AppDetails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using Type = ListenPayload::ListenType;

// The expected body, with @VERSION@ standing for the application's version.
json expected(std::string text) {
    const std::string placeholder = "@VERSION@";
    // The text must contain the placeholder, as replace throws std::out_of_range when find returns
    // npos. Only the first occurrence is replaced.
    text.replace(text.find(placeholder), placeholder.size(), plintha::AppDetails::version());
    return json::parse(text);
}

json body(const TrackWithContext& listen, Type type) {
    // Everything but now playing gets a listen time, so an import carries "listened_at" just as a
    // single does.
    const ListenPayload payload{.listenType = type,
                                .payload = {makeListen(listen, type != Type::playingNow)}};
    // Writing the body out and parsing it again turns ordered_json into json, whose comparison
    // does not depend on the order of keys.
    return json::parse(payload.json().dump());
}

// Applies the change to the track of a new sample listen, so one row's change cannot reach another
// row.
TrackWithContext sampleWith(auto change) {
    auto listen = sampleListen();
    change(listen.track);
    return listen;
}

// One row of the table: the listen and type to build from, and the expected body with its version
// placeholder. The name serves only to identify the row in a failure message.
struct PayloadCase {
    std::string name;
    TrackWithContext listen;
    Type type;
    std::string json;
};

TEST(ListenBrainzPayloads, ListensAreBuiltFieldByFieldFromTheTrackAndItsEnrichments) {
    // Taken together, the rows fix where the album comes from: the track's own title wins even
    // when it is empty, then Last.fm's is used, and titles from Deezer, Spotify or ListenBrainz
    // are ignored. The link is taken from Spotify alone.
    const std::vector<PayloadCase> cases{
        {"now playing of a bare track", sampleListen(), Type::playingNow, R"({
            "listen_type": "playing_now",
            "payload": [{"track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"single of a fully known track",
         withEnrichments(
             sampleWith([](Track& track) {
                 // Unlike the "Other album" of the Spotify enrichment below, so the expected
                 // "Mezzanine" can only come from the track.
                 track.albumTitle = "Mezzanine";
                 // This is 200123.4 milliseconds, of which 200123 are sent.
                 track.duration = 200.1234;
                 track.isrc = "GBAAA9800001";
             }),
             {sampleEnrichment(ChannelType::spotify, "https://open.spotify.com/track/67Hna13dNDkZvBpTXRIaOJ",
                               "Other album")}),
         Type::single, R"({
            "listen_type": "single",
            "payload": [{"listened_at": 1700000000, "track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop", "release_name": "Mezzanine",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@", "duration_ms": 200123,
                                    "isrc": "GBAAA9800001",
                                    "spotify_id": "https://open.spotify.com/track/67Hna13dNDkZvBpTXRIaOJ"}}}]})"},
        {"album only from Last.fm, even a failed lookup",
         withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine",
                                                           ServiceEnrichmentStatus::failed)}),
         Type::single, R"({
            "listen_type": "single",
            "payload": [{"listened_at": 1700000000, "track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop", "release_name": "Mezzanine",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"an empty album title is still an album title",
         withEnrichments(sampleWith([](Track& track) { track.albumTitle = ""; }),
                         {sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine")}),
         Type::single, R"({
            "listen_type": "single",
            "payload": [{"listened_at": 1700000000, "track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop", "release_name": "",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"album and link of other services are not used",
         withEnrichments(sampleListen(), {sampleEnrichment(ChannelType::deezer,
                                                           "https://www.deezer.com/track/1", "Mezzanine"),
                                          sampleEnrichment(ChannelType::spotify, std::nullopt, "Mezzanine")}),
         Type::playingNow, R"({
            "listen_type": "playing_now",
            "payload": [{"track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"identifiers the format has no field for are not sent",
         withEnrichments(sampleListen(), {[] {
                             // A lambda called on the spot, because externalID is set after the
                             // enrichment is made and an initializer list has no room for
                             // statements.
                             auto musicBrainz =
                                 sampleEnrichment(ChannelType::listenbrainz,
                                                  "https://listenbrainz.org/recording/8f3471b5", "Mezzanine");
                             // The value recordingMBID() would find for this listen; the expected
                             // body leaves it out, along with the ListenBrainz link and album
                             // title.
                             musicBrainz.externalID = "8f3471b5-7e6a-48da-86a9-c1c07a0f47ae";
                             return musicBrainz;
                         }()}),
         Type::single, R"({
            "listen_type": "single",
            "payload": [{"listened_at": 1700000000, "track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"a length that is no number is left out",
         sampleWith([](Track& track) { track.duration = std::numeric_limits<double>::quiet_NaN(); }),
         Type::import, R"({
            "listen_type": "import",
            "payload": [{"listened_at": 1700000000, "track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@"}}}]})"},
        {"a fraction of a millisecond is cut off", sampleWith([](Track& track) { track.duration = 1.0009; }),
         Type::playingNow, R"({
            "listen_type": "playing_now",
            "payload": [{"track_metadata": {
                "artist_name": "Massive Attack", "track_name": "Teardrop",
                "additional_info": {"submission_client": "Orvell for Linux",
                                    "submission_client_version": "@VERSION@", "duration_ms": 1000}}}]})"},
    };
    // EXPECT lets the remaining rows run after a failure, so one run shows every row that differs.
    for (const auto& testCase : cases) {
        const auto built = body(testCase.listen, testCase.type);
        EXPECT_EQ(built, expected(testCase.json)) << testCase.name;
        // A second check that does not depend on the expected text: a mistake made in both the row
        // and the code would still be reported if it breaks the listen format.
        EXPECT_EQ(listenFormatViolation(built), std::nullopt) << testCase.name;
    }
}

TEST(ListenBrainzPayloads, ListenTimesAreCutTowardZero) {
    auto listen = sampleListen();
    // Minus 1.5 seconds, before the Unix epoch: rounding down would give -2, cutting toward zero
    // gives -1.
    listen.listen.recognizedAt = platform::Date(std::chrono::milliseconds(-1'500));
    EXPECT_EQ(makeListen(listen, true).listenedAt, -1);
    // At 1.999 seconds rounding to the nearest would give 2, so the expected 1 rules that out as
    // well.
    listen.listen.recognizedAt = platform::Date(std::chrono::milliseconds(1'999));
    EXPECT_EQ(makeListen(listen, true).listenedAt, 1);
    // The listen still has its recognition time; the flag alone keeps it out.
    EXPECT_EQ(makeListen(listen, false).listenedAt, std::nullopt);
}

TEST(ListenBrainzPayloads, FeedbackAndDeletionBodiesCarryTheirTwoKeys) {
    // Value types count in this comparison: the score has to be the number 1, as the string "1"
    // would not be equal.
    EXPECT_EQ(json::parse(FeedbackPayload{.recordingMBID = "8f3471b5", .score = 1}.json().dump()),
              json::parse(R"({"recording_mbid": "8f3471b5", "score": 1})"));
    // This body names the listen by time and "recording_msid", whereas feedback uses
    // "recording_mbid"; the two keys differ by one letter and must not be swapped.
    EXPECT_EQ(
        json::parse(DeleteListenPayload{.listenedAt = 1700000000, .recordingMsid = "c7a41965"}.json().dump()),
        json::parse(R"({"listened_at": 1700000000, "recording_msid": "c7a41965"})"));
}

} // namespace
} // namespace orvell
