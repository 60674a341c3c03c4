#include "core/enrichment/EnrichmentLookups.h"

#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/channels/spotify/SpotifyError.h"
#include "core/enrichment/DeezerError.h"
#include "core/enrichment/EnrichmentError.h"
#include "platform/defaults/UserDefaultsKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Case = EnrichmentError::Case;

const platform::UUID trackID = *platform::UUID::parse("0F6A3E52-8C1D-4C0A-9A8E-3D2B7C1E5F40");
const std::string mbid = "b1a9c0e9-d987-4042-ae91-78d6a3267d69";

Track sampleTrack() {
    return {.id = trackID,
            .isrc = "GBDUW0000059",
            .title = "Harder, Better, Faster, Stronger",
            .artist = "Daft Punk",
            .firstHeardAt = platform::Date(std::chrono::seconds(1'700'000'000))};
}

std::optional<EnrichmentError> enrichmentFailure(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EnrichmentError& error) {
        return error;
    }
    return std::nullopt;
}

// Lookups over clients that answer what the test sets and note what they were asked.
class EnrichmentLookupsTest : public testing::Test {
protected:
    EnrichmentLookupsTest() {
        lookups.lastFM.getTrackInfo = [this](const std::string& artist, const std::string& title,
                                             std::optional<platform::UUID> id, std::stop_token) {
            calls.push_back("lastfm " + artist + " / " + title + " " + (id ? id->toString() : "-"));
            return trackInfo;
        };
        lookups.listenBrainzKeychain.userToken = [this] { return token; };
        lookups.listenBrainzKeychain.clear = [this] {
            calls.push_back("clear");
            token.reset();
        };
        lookups.listenBrainz.metadataLookup =
            [this](const std::string& artist, const std::string& title, const std::string& userToken,
                   std::optional<platform::UUID>, std::stop_token) -> std::optional<MetadataLookupResult> {
            calls.push_back("listenbrainz " + artist + " / " + title + " " + userToken);
            if (listenBrainzFailure) throw *listenBrainzFailure;
            return metadata;
        };
        lookups.deezer = [this](const std::string& isrc, const std::optional<platform::UUID>&,
                                std::stop_token) -> std::optional<DeezerTrackResult> {
            calls.push_back("deezer " + isrc);
            return deezerTrack;
        };
        lookups.rocksky.lookupTrackURL = [this](const std::string& artist, const std::string& title,
                                                platform::Date heardAt,
                                                std::stop_token) -> std::optional<RockskyTrackLookupResult> {
            calls.push_back("rocksky " + artist + " / " + title + " " +
                            std::to_string(heardAt.time_since_epoch().count()));
            return rockskyTrack;
        };
        lookups.spotify.searchByISRC = [this](const std::string& isrc,
                                              const std::optional<platform::UUID>& id,
                                              std::stop_token) -> std::optional<SpotifyTrackResult> {
            calls.push_back("spotify isrc " + isrc + " " + (id ? id->toString() : "-"));
            if (spotifyFailure) throw *spotifyFailure;
            return spotifyByISRC;
        };
        lookups.spotify.searchByArtistTitle = [this](const std::string& artist, const std::string& title,
                                                     const std::optional<platform::UUID>&,
                                                     std::stop_token) -> std::optional<SpotifyTrackResult> {
            calls.push_back("spotify " + artist + " / " + title);
            return spotifyByName;
        };
    }

    EnrichmentResult query(ChannelType channel, const Track& track = sampleTrack()) {
        return lookups.query(channel, track, {});
    }

    EnrichmentLookups lookups;
    std::vector<std::string> calls;
    TrackInfo trackInfo;
    std::optional<std::string> token = "lb-token";
    std::optional<MetadataLookupResult> metadata;
    std::optional<ListenBrainzError> listenBrainzFailure;
    std::optional<DeezerTrackResult> deezerTrack;
    std::optional<RockskyTrackLookupResult> rockskyTrack;
    std::optional<SpotifyTrackResult> spotifyByISRC;
    std::optional<SpotifyTrackResult> spotifyByName;
    std::optional<SpotifyError> spotifyFailure;
};

SpotifyTrackResult spotifyTrack(const std::string& id) {
    return {.id = id,
            .url = "https://open.spotify.com/track/" + id,
            .name = "Harder, Better, Faster, Stronger",
            .artist = "Daft Punk",
            .albumTitle = "Discovery",
            .releaseDate = "2001-03-12",
            .releaseYear = 2001,
            .artworkURL = "https://i.scdn.co/image/discovery",
            .durationMs = 224000};
}

TEST_F(EnrichmentLookupsTest, SpotifyIsSearchedByISRCFirstAndGivesItsTrackIDPageAndArtwork) {
    spotifyByISRC = spotifyTrack("5W3cjX2J3tjhG8zb6u0qHn");
    spotifyByName = spotifyTrack("other");
    EXPECT_EQ(query(ChannelType::spotify),
              (EnrichmentResult{.url = "https://open.spotify.com/track/5W3cjX2J3tjhG8zb6u0qHn",
                                .externalID = "5W3cjX2J3tjhG8zb6u0qHn",
                                .releaseYear = 2001,
                                .albumTitle = "Discovery",
                                .artworkURL = "https://i.scdn.co/image/discovery",
                                .durationSeconds = 224.0}));
    EXPECT_EQ(calls, std::vector<std::string>{"spotify isrc GBDUW0000059 " + trackID.toString()});
}

TEST_F(EnrichmentLookupsTest, SpotifyFallsBackToArtistAndTitleWithoutAnISRCHit) {
    auto withoutISRC = sampleTrack();
    withoutISRC.isrc.reset();
    spotifyByName = spotifyTrack("t2");
    EXPECT_EQ(query(ChannelType::spotify, withoutISRC).externalID, "t2");
    EXPECT_EQ(query(ChannelType::spotify).externalID, "t2");
    spotifyByName.reset();
    EXPECT_EQ(query(ChannelType::spotify), EnrichmentResult{});
    EXPECT_EQ(calls, (std::vector<std::string>{"spotify Daft Punk / Harder, Better, Faster, Stronger",
                                               "spotify isrc GBDUW0000059 " + trackID.toString(),
                                               "spotify Daft Punk / Harder, Better, Faster, Stronger",
                                               "spotify isrc GBDUW0000059 " + trackID.toString(),
                                               "spotify Daft Punk / Harder, Better, Faster, Stronger"}));
}

TEST_F(EnrichmentLookupsTest, AnEmptyISRCIsSearchedLikeAnyOtherForSpotifyAndDeezer) {
    auto emptyISRC = sampleTrack();
    emptyISRC.isrc = "";
    query(ChannelType::spotify, emptyISRC);
    query(ChannelType::deezer, emptyISRC);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"spotify isrc  " + trackID.toString(),
                                        "spotify Daft Punk / Harder, Better, Faster, Stronger", "deezer "}));
}

TEST_F(EnrichmentLookupsTest, ASpotifyFailureIsPassedOnWithoutTheSecondSearch) {
    spotifyFailure = SpotifyError(SpotifyError::Case::rateLimited);
    EXPECT_THROW(query(ChannelType::spotify), SpotifyError);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EnrichmentLookupsTest, LastFMGivesPageAlbumArtworkAndDurationButNoIdentifierOrYear) {
    trackInfo = {.mbid = mbid,
                 .url = "https://www.last.fm/music/Daft+Punk/_/Harder",
                 .userLoved = true,
                 .albumTitle = "Discovery",
                 .artworkURL = "https://lastfm.freetls.fastly.net/i/u/300x300/discovery.png",
                 .durationMs = 215000};

    EXPECT_EQ(query(ChannelType::lastfm),
              (EnrichmentResult{.url = "https://www.last.fm/music/Daft+Punk/_/Harder",
                                .albumTitle = "Discovery",
                                .artworkURL = "https://lastfm.freetls.fastly.net/i/u/300x300/discovery.png",
                                .durationSeconds = 215.0}));
    EXPECT_EQ(calls, std::vector<std::string>{"lastfm Daft Punk / Harder, Better, Faster, Stronger " +
                                              trackID.toString()});
}

TEST_F(EnrichmentLookupsTest, ListenBrainzGivesTheRecordingPageAndRelease) {
    metadata = MetadataLookupResult{.recordingMBID = mbid, .releaseName = "Discovery"};

    EXPECT_EQ(query(ChannelType::listenbrainz),
              (EnrichmentResult{.url = "https://listenbrainz.org/recording/" + mbid,
                                .externalID = mbid,
                                .albumTitle = "Discovery"}));
    EXPECT_EQ(calls,
              std::vector<std::string>{"listenbrainz Daft Punk / Harder, Better, Faster, Stronger lb-token"});
}

TEST_F(EnrichmentLookupsTest, ListenBrainzWithoutTokenOrMatchKnowsNothing) {
    EXPECT_EQ(query(ChannelType::listenbrainz), EnrichmentResult{});
    token.reset();
    EXPECT_EQ(query(ChannelType::listenbrainz), EnrichmentResult{});
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EnrichmentLookupsTest, ARecordingIdentifierCannotLeaveItsPathSegment) {
    metadata = MetadataLookupResult{.recordingMBID = "../user/someone?x=1", .releaseName = std::nullopt};

    EXPECT_EQ(query(ChannelType::listenbrainz).url,
              "https://listenbrainz.org/recording/..%2Fuser%2Fsomeone%3Fx%3D1");
}

TEST_F(EnrichmentLookupsTest, AnInvalidListenBrainzTokenIsDeletedBeforeTheErrorIsPassedOn) {
    listenBrainzFailure = ListenBrainzError(ListenBrainzError::Case::invalidToken);
    EXPECT_THROW(query(ChannelType::listenbrainz), ListenBrainzError);
    EXPECT_EQ(calls.back(), "clear");
    EXPECT_FALSE(token);

    // Without a token the next attempt completes without data.
    EXPECT_EQ(query(ChannelType::listenbrainz), EnrichmentResult{});

    token = "other-token";
    calls.clear();
    listenBrainzFailure = ListenBrainzError(ListenBrainzError::Case::rateLimitExceeded);
    EXPECT_THROW(query(ChannelType::listenbrainz), ListenBrainzError);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(token);
}

TEST_F(EnrichmentLookupsTest, DeezerGivesItsIdentifierInDecimalWithYearAlbumAndArtwork) {
    deezerTrack =
        DeezerTrackResult{.id = 3135556,
                          .url = "https://www.deezer.com/track/3135556",
                          .releaseYear = 2001,
                          .albumTitle = "Discovery",
                          .artworkURL = "https://e-cdns-images.dzcdn.net/images/cover/x/1000x1000.jpg"};

    EXPECT_EQ(
        query(ChannelType::deezer),
        (EnrichmentResult{.url = "https://www.deezer.com/track/3135556",
                          .externalID = "3135556",
                          .releaseYear = 2001,
                          .albumTitle = "Discovery",
                          .artworkURL = "https://e-cdns-images.dzcdn.net/images/cover/x/1000x1000.jpg"}));
    EXPECT_EQ(calls, std::vector<std::string>{"deezer GBDUW0000059"});
}

TEST_F(EnrichmentLookupsTest, DeezerIsAskedOnlyForATrackWithAnISRC) {
    auto withoutISRC = sampleTrack();
    withoutISRC.isrc.reset();
    EXPECT_EQ(query(ChannelType::deezer, withoutISRC), EnrichmentResult{});
    EXPECT_TRUE(calls.empty());

    auto emptyISRC = sampleTrack();
    emptyISRC.isrc = "";
    EXPECT_EQ(query(ChannelType::deezer, emptyISRC), EnrichmentResult{});
    EXPECT_EQ(calls, std::vector<std::string>{"deezer "});
}

TEST_F(EnrichmentLookupsTest, DeezerErrorsPassUnchanged) {
    lookups.deezer = [](const std::string&, const std::optional<platform::UUID>&,
                        std::stop_token) -> std::optional<DeezerTrackResult> {
        throw DeezerError(DeezerError::Case::serviceOffline);
    };
    EXPECT_THROW(query(ChannelType::deezer), DeezerError);
}

TEST_F(EnrichmentLookupsTest, RockskyLooksTheListenUpByFirstHeardTimeAndRetriesWhenItIsNotListedYet) {
    EXPECT_EQ(enrichmentFailure([&] { query(ChannelType::rocksky); }), EnrichmentError::trackNotFoundYet());
    EXPECT_EQ(calls, std::vector<std::string>{
                         "rocksky Daft Punk / Harder, Better, Faster, Stronger " +
                         std::to_string(sampleTrack().firstHeardAt.time_since_epoch().count())});

    rockskyTrack = RockskyTrackLookupResult{.url = "https://rocksky.app/song/123",
                                            .albumTitle = "Discovery",
                                            .artworkURL = "https://cdn.rocksky.app/discovery.jpg"};
    EXPECT_EQ(query(ChannelType::rocksky),
              (EnrichmentResult{.url = "https://rocksky.app/song/123",
                                .albumTitle = "Discovery",
                                .artworkURL = "https://cdn.rocksky.app/discovery.jpg"}));
}

TEST_F(EnrichmentLookupsTest, TypesWithoutALookupAreUnsupported) {
    for (const auto channel : {ChannelType::maloja, ChannelType::lbCompatible, ChannelType::appleMusic,
                               ChannelType::files, ChannelType::shortcuts, ChannelType::activitypub,
                               ChannelType::customRocksky, ChannelType::bluesky}) {
        EXPECT_EQ(enrichmentFailure([&] { query(channel); }), EnrichmentError::unsupportedChannel(channel))
            << rawValue(channel);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(EnrichmentLookupsTest, ATrackWithoutArtistOrTitleIsNeverLookedUp) {
    auto withoutArtist = sampleTrack();
    withoutArtist.artist = "";
    auto withoutTitle = sampleTrack();
    withoutTitle.title = "";
    for (const auto& track : {withoutArtist, withoutTitle}) {
        for (const auto channel : {ChannelType::lastfm, ChannelType::deezer, ChannelType::maloja}) {
            EXPECT_EQ(enrichmentFailure([&] { query(channel, track); }), EnrichmentError::missingTrackData());
        }
    }
    EXPECT_TRUE(calls.empty());
}

TEST(EnrichmentErrorTest, EachErrorHasItsKeyAndText) {
    struct TextCase {
        EnrichmentError error;
        std::string key;
        std::string text;
    };
    const std::vector<TextCase> cases{
        {EnrichmentError::unsupportedChannel(ChannelType::maloja),
         "channel.error.enrichment.unsupportedChannel", "Channel maloja does not support enrichment"},
        {EnrichmentError::missingTrackData(), "channel.error.enrichment.missingTrackData",
         "Track is missing required data (artist or title)"},
        {EnrichmentError::trackNotFoundYet(), "channel.error.enrichment.trackNotIndexed",
         "Track not yet indexed on remote service"},
    };
    for (const auto& textCase : cases) {
        EXPECT_EQ(textCase.error.localizationKey(), textCase.key);
        EXPECT_EQ(textCase.error.englishText(), textCase.text);
        EXPECT_EQ(std::string(textCase.error.what()), textCase.text);
    }
}

} // namespace
} // namespace orvell
