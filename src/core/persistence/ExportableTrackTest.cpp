/*
 * Checks what an export record takes from a listen or a track, and how that record looks as CSV
 * and JSON. Small builders supply a full track, an enrichment marked with its channel's name, and
 * a listen with its own identifier around that track. Most tests compare a whole record, row or
 * JSON value with one written out by hand. The tables of cases each start from a complete valid
 * input and change it in one place, so a failure names the change that caused it.
 */
#include "core/persistence/ExportableTrack.h"

#include "core/database/testing/RecordsTestDatabase.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::date;
using testing::uuid;

// The values are picked to expose mistakes. The duration 215.9 tells truncation (215) from
// rounding (216). The title holds a comma, quotes and a line break, which would show CSV quoting
// applied too early. The shazamID and the appleMusicID differ, so swapped fields do not go
// unnoticed.
Track fullTrack() {
    return Track{.id = uuid(1),
                 .shazamID = "1440833098",
                 .isrc = "GBAYE0601498",
                 .title = "Song, with \"quotes\"\nand a break",
                 .artist = "Artist",
                 .genre = "Pop",
                 .artworkURL = "https://img.example/a/b.jpg",
                 .appleMusicID = "1440833100",
                 .appleMusicURL = "https://music.apple.com/us/song/1440833100",
                 .duration = 215.9,
                 .albumTitle = "Album",
                 .firstReleaseDate = "2019-03-01",
                 .firstHeardAt = date(1'600'000'000'000)};
}

// Each text contains the channel's name, so data filed under the wrong service shows up in a
// comparison. The year 2018 differs from the 2019 of the full track, which keeps the two sources
// apart.
ServiceEnrichment enrichment(ChannelType type) {
    return ServiceEnrichment{.trackID = uuid(1),
                             .channelID = type,
                             .status = ServiceEnrichmentStatus::completed,
                             .url = "https://" + std::string(rawValue(type)) + ".example/track",
                             .externalID = "ext-" + std::string(rawValue(type)),
                             .releaseYear = 2018,
                             .albumTitle = "Album on " + std::string(rawValue(type)),
                             .artworkURL = "https://" + std::string(rawValue(type)) + ".example/art.jpg"};
}

// The listen has identifier 2 and its own time, the track identifier 1 and an earlier one, so a
// record that took the wrong pair is noticed. The time ends in 789 milliseconds to show where the
// fraction is dropped.
TrackWithContext listenOf(Track track, EnrichmentsByType enrichments = {}, bool liked = false) {
    TrackWithContext context{
        .track = std::move(track),
        .listen = ListenEvent{.id = uuid(2), .trackID = uuid(1), .recognizedAt = date(1'714'566'896'789)},
        .enrichments = std::move(enrichments)};
    // A sentiment for the track is what makes the listen liked; without one isLiked() is expected
    // to be false.
    if (liked) context.sentiment = TrackSentiment{.trackID = uuid(1), .setAt = date(1'714'000'000'000)};
    return context;
}

TEST(ExportableTrackTest, AListenExportsItsOwnIdentifierAndTime) {
    const auto record = ExportableTrack::from(listenOf(fullTrack(), {}, true), {});

    // The expected time keeps its 789 milliseconds, because the record holds the full date and the
    // fraction goes when it is written as text. The fields left out here, explicitContent and the
    // enrichments, must be empty.
    const ExportableTrack expected{.id = uuid(2),
                                   .shazamID = "1440833098",
                                   .recognizedAt = date(1'714'566'896'789),
                                   .title = "Song, with \"quotes\"\nand a break",
                                   .artist = "Artist",
                                   .artworkURL = "https://img.example/a/b.jpg",
                                   .isrc = "GBAYE0601498",
                                   .genres = {"Pop"},
                                   .durationSeconds = 215,
                                   .appleMusicID = "1440833100",
                                   .appleMusicURL = "https://music.apple.com/us/song/1440833100",
                                   .releaseYear = 2019,
                                   .albumTitle = "Album",
                                   .isLiked = true};
    EXPECT_EQ(record, expected);
}

TEST(ExportableTrackTest, ATrackExportsItsIdentifierAndFirstHeardTime) {
    // No sentiment is given, hence the expectation below that the record is not liked.
    TrackWithEnrichments track{.track = fullTrack(),
                               .enrichments = {{ChannelType::deezer, enrichment(ChannelType::deezer)}}};

    const auto record = ExportableTrack::from(track, {ChannelType::deezer});

    EXPECT_EQ(record.id, uuid(1));
    EXPECT_EQ(record.recognizedAt, date(1'600'000'000'000));
    EXPECT_FALSE(record.isLiked);
    // at() throws when the key is missing, so an enrichment that was not exported fails the test
    // instead of being compared as an empty one.
    EXPECT_EQ(record.enrichments.at("deezer"),
              ServiceEnrichmentExport::from(enrichment(ChannelType::deezer)));
}

TEST(ExportableTrackTest, FieldsDerivedFromTheTrack) {
    // Each case names one change to the full track and the three derived values after it. The
    // duration -3.7 must give -3, where rounding down would give -4. 1e19 is finite but above
    // 2^63, about 9.22e18, so it tests the range check apart from the check for infinity. A date
    // that does not begin with a year, as "May 2019", gives no year even though it contains one.
    const struct {
        const char* name;
        // A plain function pointer: lambdas without captures convert to it, so a case can change
        // nothing but the track it is handed.
        void (*change)(Track&);
        std::vector<std::string> genres;
        std::optional<std::int64_t> durationSeconds;
        std::optional<int> releaseYear;
    } cases[] = {
        {"as stored", [](Track&) {}, {"Pop"}, 215, 2019},
        {"no genre", [](Track& t) { t.genre.reset(); }, {}, 215, 2019},
        {"no duration", [](Track& t) { t.duration.reset(); }, {"Pop"}, std::nullopt, 2019},
        {"negative duration", [](Track& t) { t.duration = -3.7; }, {"Pop"}, -3, 2019},
        {"infinite duration", [](Track& t) { t.duration = HUGE_VAL; }, {"Pop"}, std::nullopt, 2019},
        {"duration beyond 64 bits", [](Track& t) { t.duration = 1e19; }, {"Pop"}, std::nullopt, 2019},
        {"empty date", [](Track& t) { t.firstReleaseDate = ""; }, {"Pop"}, 215, std::nullopt},
        {"date of letters", [](Track& t) { t.firstReleaseDate = "May 2019"; }, {"Pop"}, 215, std::nullopt},
        {"no date", [](Track& t) { t.firstReleaseDate.reset(); }, {"Pop"}, 215, std::nullopt},
    };
    for (const auto& testCase : cases) {
        // A fresh copy per case, so that one change does not carry over into the next.
        auto track = fullTrack();
        testCase.change(track);
        const auto record = ExportableTrack::from(listenOf(track), {});
        EXPECT_EQ(record.genres, testCase.genres) << testCase.name;
        EXPECT_EQ(record.durationSeconds, testCase.durationSeconds) << testCase.name;
        EXPECT_EQ(record.releaseYear, testCase.releaseYear) << testCase.name;
        EXPECT_EQ(record.explicitContent, std::nullopt) << testCase.name;
    }
}

TEST(ExportableTrackTest, OnlyLastfmStandsInForAMissingAlbum) {
    auto track = fullTrack();
    // The fallback applies when the track has no album of its own, so the title must go first.
    track.albumTitle.reset();
    // In the second case two services each offer an album title and neither is used, so the
    // expected result is nothing rather than the first title found.
    const struct {
        EnrichmentsByType enrichments;
        std::optional<std::string> albumTitle;
    } cases[] = {
        {{{ChannelType::lastfm, enrichment(ChannelType::lastfm)}}, "Album on lastfm"},
        {{{ChannelType::deezer, enrichment(ChannelType::deezer)},
          {ChannelType::spotify, enrichment(ChannelType::spotify)}},
         std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        // The fallback does not depend on which types are exported.
        EXPECT_EQ(ExportableTrack::from(listenOf(track, testCase.enrichments), {}).albumTitle,
                  testCase.albumTitle);
    }
    // The counterpart: with a title of its own the track keeps "Album", although Last.fm offers
    // "Album on lastfm".
    EXPECT_EQ(ExportableTrack::from(
                  listenOf(fullTrack(), {{ChannelType::lastfm, enrichment(ChannelType::lastfm)}}), {})
                  .albumTitle,
              "Album");
}

TEST(ExportableTrackTest, EnrichmentsFollowTheListedTypes) {
    // A row with no data beyond its keys. It must still be exported, as an entry with no fields,
    // which differs from having no entry.
    auto pending = ServiceEnrichment{.trackID = uuid(1), .channelID = ChannelType::spotify};
    const EnrichmentsByType enrichments{{ChannelType::lastfm, enrichment(ChannelType::lastfm)},
                                        {ChannelType::deezer, enrichment(ChannelType::deezer)},
                                        {ChannelType::spotify, pending}};

    // The list covers the ways a type and a row can meet: lastfm has a row and is listed twice,
    // listenbrainz is listed without a row, spotify has an empty row, and deezer has a row but is
    // not listed.
    const auto exported =
        ExportableTrack::exportedEnrichments(enrichments, {ChannelType::lastfm, ChannelType::listenbrainz,
                                                           ChannelType::spotify, ChannelType::lastfm});

    // Two entries remain: the repeated lastfm counts once, and neither listenbrainz nor deezer
    // appears.
    const std::map<std::string, ServiceEnrichmentExport> expected{
        {"lastfm",
         {.url = "https://lastfm.example/track",
          .id = "ext-lastfm",
          .releaseYear = 2018,
          .albumTitle = "Album on lastfm",
          .artworkURL = "https://lastfm.example/art.jpg"}},
        {"spotify", {}},
    };
    EXPECT_EQ(exported, expected);
}

TEST(ExportableTrackTest, CsvHeaderAndRowMatchColumnForColumn) {
    // One type with data, one without a row and one whose row is still empty. The last two must
    // look the same in the CSV, five empty cells each.
    const std::vector<ChannelType> types{ChannelType::lastfm, ChannelType::deezer, ChannelType::spotify};
    auto pending = ServiceEnrichment{.trackID = uuid(1), .channelID = ChannelType::spotify};
    const auto record = ExportableTrack::from(
        listenOf(fullTrack(),
                 {{ChannelType::lastfm, enrichment(ChannelType::lastfm)}, {ChannelType::spotify, pending}},
                 true),
        types);

    // 15 fixed names and three groups of five, 30 in all. The groups follow the order of `types`,
    // not the alphabet.
    const std::vector<std::string> header{"id",
                                          "shazamID",
                                          "recognizedAt",
                                          "title",
                                          "artist",
                                          "artworkURL",
                                          "isrc",
                                          "genres",
                                          "explicitContent",
                                          "durationSeconds",
                                          "appleMusicID",
                                          "appleMusicURL",
                                          "releaseYear",
                                          "albumTitle",
                                          "isLiked",
                                          "lastfmURL",
                                          "lastfmID",
                                          "lastfmReleaseYear",
                                          "lastfmAlbumTitle",
                                          "lastfmArtworkURL",
                                          "deezerURL",
                                          "deezerID",
                                          "deezerReleaseYear",
                                          "deezerAlbumTitle",
                                          "deezerArtworkURL",
                                          "spotifyURL",
                                          "spotifyID",
                                          "spotifyReleaseYear",
                                          "spotifyAlbumTitle",
                                          "spotifyArtworkURL"};
    // Position by position the counterpart of the header above. The title is unchanged, with its
    // quotes and line break. The ninth cell is empty because no explicitContent is known, and the
    // last ten belong to deezer and spotify.
    const std::vector<std::string> row{"00000000-0000-0000-0000-000000000002",
                                       "1440833098",
                                       "2024-05-01T12:34:56Z",
                                       "Song, with \"quotes\"\nand a break",
                                       "Artist",
                                       "https://img.example/a/b.jpg",
                                       "GBAYE0601498",
                                       "Pop",
                                       "",
                                       "215",
                                       "1440833100",
                                       "https://music.apple.com/us/song/1440833100",
                                       "2019",
                                       "Album",
                                       "true",
                                       "https://lastfm.example/track",
                                       "ext-lastfm",
                                       "2018",
                                       "Album on lastfm",
                                       "https://lastfm.example/art.jpg",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       ""};
    // Header and row get the same list, as a real export must do; the columns agree by position
    // alone.
    EXPECT_EQ(ExportableTrack::csvHeader(types), header);
    EXPECT_EQ(record.csvRow(types), row);
}

TEST(ExportableTrackTest, CsvWithoutTypesHasTheFifteenFixedColumns) {
    auto track = fullTrack();
    track.genre.reset();
    track.duration.reset();
    auto record = ExportableTrack::from(listenOf(track), {});
    // Set by hand, because a track has at most one genre and the separator needs two to be seen.
    record.genres = {"Pop", "Rock"};
    // Given in lower case, while the row below expects upper case: the text comes from the parsed
    // value, not from the input.
    record.id = *platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

    const auto row = record.csvRow({});

    EXPECT_EQ(ExportableTrack::csvHeader({}).size(), 15u);
    // Stops the test on a wrong size, since the indexing below is undefined past the end.
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[0], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The indexes follow the header: 7 is genres, 9 is durationSeconds and 14, the last fixed
    // column, is isLiked.
    EXPECT_EQ(row[7], "Pop; Rock");
    EXPECT_EQ(row[9], "");
    EXPECT_EQ(row[14], "false");
}

TEST(ExportableTrackTest, JsonLeavesOutAbsentFieldsAndKeepsTheRequiredOnes) {
    // A sparse record: some optional fields are set and others not, genres is empty, and one
    // enrichment has two fields and the other none.
    ExportableTrack record{
        .id = uuid(2),
        .recognizedAt = date(1'714'566'896'789),
        .title = "Title",
        .artworkURL = "https://img.example/a/b.jpg",
        .durationSeconds = 215,
        .enrichments = {{"lastfm", {.url = "https://last.fm/x", .releaseYear = 2018}}, {"spotify", {}}}};

    // Compared as a parsed value, so key order and spacing do not count here; the dump further
    // down pins the exact text. The empty genres and the spotify entry without fields must still
    // be present, as [] and {}.
    const json expected = json::parse(R"({
        "id": "00000000-0000-0000-0000-000000000002",
        "recognizedAt": "2024-05-01T12:34:56Z",
        "title": "Title",
        "artworkURL": "https://img.example/a/b.jpg",
        "genres": [],
        "durationSeconds": 215,
        "isLiked": false,
        "enrichments": {"lastfm": {"url": "https://last.fm/x", "releaseYear": 2018}, "spotify": {}}
    })");
    EXPECT_EQ(json(record), expected);
    // Sorted keys and unescaped slashes, as the export files are written.
    EXPECT_EQ(
        json(record).dump(),
        R"({"artworkURL":"https://img.example/a/b.jpg","durationSeconds":215,"enrichments":{"lastfm":)"
        R"({"releaseYear":2018,"url":"https://last.fm/x"},"spotify":{}},"genres":[],)"
        R"("id":"00000000-0000-0000-0000-000000000002","isLiked":false,"recognizedAt":"2024-05-01T12:34:56Z",)"
        R"("title":"Title"})");
}

TEST(ExportableTrackTest, JsonReadsBackWhatItWrote) {
    // A record with most fields filled, so that a key written under one name and read under
    // another shows up as a lost value.
    auto record = ExportableTrack::from(
        listenOf(fullTrack(), {{ChannelType::lastfm, enrichment(ChannelType::lastfm)}}, true),
        {ChannelType::lastfm});
    // Whole seconds survive the round trip; the export keeps no fraction.
    record.recognizedAt = date(1'714'566'896'000);
    // Building a record leaves this field empty, so it is set by hand to take part in the round
    // trip.
    record.explicitContent = true;

    EXPECT_EQ(json(record).get<ExportableTrack>(), record);
}

TEST(ExportableTrackTest, JsonReadingRequiresItsKeysWithTheirTypes) {
    // The five required keys with valid values and nothing else but a null title, which must read
    // as absent. The identifier is in lower case, which reading accepts.
    const json valid = json::parse(R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "recognizedAt": "2024-05-01T12:34:56Z", "genres": [], "isLiked": true, "enrichments": {},
        "title": null})");
    // Shows first that the unchanged input reads without an error. Otherwise the cases below could
    // throw for a reason they share and prove nothing.
    const auto decoded = valid.get<ExportableTrack>();
    EXPECT_EQ(decoded.title, std::nullopt);
    EXPECT_TRUE(decoded.isLiked);

    // Each case removes one required key or gives one key a wrong value. 4'294'967'296 is 2^32: a
    // plain conversion to a 32-bit int would wrap it to 0, a plausible-looking year. The fraction
    // 215.5 and the Boolean would likewise turn into 215 and 1 under nlohmann's own conversion.
    const struct {
        const char* name;
        void (*change)(json&);
    } cases[] = {
        {"no id", [](json& j) { j.erase("id"); }},
        {"no recognizedAt", [](json& j) { j.erase("recognizedAt"); }},
        {"no genres", [](json& j) { j.erase("genres"); }},
        {"no isLiked", [](json& j) { j.erase("isLiked"); }},
        {"no enrichments", [](json& j) { j.erase("enrichments"); }},
        {"id not a UUID", [](json& j) { j["id"] = "E621E1F8"; }},
        {"time with fraction", [](json& j) { j["recognizedAt"] = "2024-05-01T12:34:56.5Z"; }},
        {"time without zone", [](json& j) { j["recognizedAt"] = "2024-05-01T12:34:56"; }},
        {"isLiked as number", [](json& j) { j["isLiked"] = 1; }},
        {"genres as text", [](json& j) { j["genres"] = "Pop"; }},
        {"enrichments as array", [](json& j) { j["enrichments"] = json::array(); }},
        {"duration as fraction", [](json& j) { j["durationSeconds"] = 215.5; }},
        {"duration as Boolean", [](json& j) { j["durationSeconds"] = true; }},
        {"year beyond int", [](json& j) { j["releaseYear"] = 4'294'967'296; }},
        {"enrichment year as text",
         [](json& j) {
             // nlohmann takes a list of pairs that begin with a text as an object, so this is an
             // object holding an object, with the year as the text "2018". It shows that the
             // strict reading reaches into the enrichments.
             j["enrichments"] = {{"lastfm", {{"releaseYear", "2018"}}}};
         }},
        {"title as number", [](json& j) { j["title"] = 7; }},
    };
    for (const auto& testCase : cases) {
        // The change works on a copy, so `valid` stays valid for the next case.
        auto changed = valid;
        testCase.change(changed);
        // The base class covers both kinds of failure: a missing key throws json::out_of_range, a
        // wrong value json::type_error.
        EXPECT_THROW(changed.get<ExportableTrack>(), json::exception) << testCase.name;
    }
}

} // namespace
} // namespace orvell
