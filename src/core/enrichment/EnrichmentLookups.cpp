#include "core/enrichment/EnrichmentLookups.h"

#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/database/ServiceOrigin.h"
#include "core/enrichment/EnrichmentError.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/HttpUrl.h"
#include "plintha/urls/URLComponents.h"

#include <utility>

namespace orvell {

namespace {

std::optional<double> seconds(std::optional<std::int64_t> milliseconds) {
    if (!milliseconds) return std::nullopt;
    return static_cast<double>(*milliseconds) / 1000.0;
}

// The MBID is the service's text: escaped, it stays one path segment of the recording page.
std::optional<std::string> recordingPage(const std::string& recordingMBID) {
    auto page = trimmingTrailingSlashes(listenBrainzWebsiteOrigin()) + "/recording/" +
                platform::HttpUrl::percentEncode(recordingMBID);
    if (!plintha::URLComponents::parse(page)) return std::nullopt;
    return page;
}

EnrichmentResult lastFMResult(const TrackInfo& info) {
    return {.url = info.url,
            .albumTitle = info.albumTitle,
            .artworkURL = info.artworkURL,
            .durationSeconds = seconds(info.durationMs)};
}

EnrichmentResult deezerResult(const DeezerTrackResult& found) {
    return {.url = found.url,
            .externalID = std::to_string(found.id),
            .releaseYear = found.releaseYear,
            .albumTitle = found.albumTitle,
            .artworkURL = found.artworkURL};
}

EnrichmentResult spotifyResult(const SpotifyTrackResult& found) {
    return {.url = found.url,
            .externalID = found.id,
            .releaseYear = found.releaseYear,
            .albumTitle = found.albumTitle,
            .artworkURL = found.artworkURL,
            .durationSeconds = seconds(found.durationMs)};
}

} // namespace

EnrichmentLookups EnrichmentLookups::fromDependencies(DeezerLookup deezer) {
    return {.lastFM = platform::dependency<LastFMClientKey>(),
            .listenBrainz = platform::dependency<ListenBrainzClientKey>(),
            .listenBrainzKeychain = platform::dependency<ListenBrainzKeychainClientKey>(),
            .rocksky = platform::dependency<RockskyClientKey>(),
            .spotify = platform::dependency<SpotifyClientKey>(),
            .deezer = std::move(deezer)};
}

EnrichmentResult EnrichmentLookups::query(ChannelType channel, const Track& track,
                                          std::stop_token stop) const {
    if (track.artist.empty() || track.title.empty()) throw EnrichmentError::missingTrackData();
    switch (channel) {
    case ChannelType::lastfm:
        return lastFMResult(lastFM.getTrackInfo(track.artist, track.title, track.id, stop));
    case ChannelType::listenbrainz: {
        const auto token = listenBrainzKeychain.userToken();
        if (!token) return {};
        std::optional<MetadataLookupResult> match;
        try {
            match = listenBrainz.metadataLookup(track.artist, track.title, *token, track.id, stop);
        } catch (const ListenBrainzError& error) {
            if (error.errorCase() == ListenBrainzError::Case::invalidToken) listenBrainzKeychain.clear();
            throw;
        }
        if (!match) return {};
        return {.url = recordingPage(match->recordingMBID),
                .externalID = match->recordingMBID,
                .albumTitle = match->releaseName};
    }
    case ChannelType::deezer: {
        if (!track.isrc) return {};
        const auto found = deezer(*track.isrc, track.id, stop);
        if (!found) return {};
        return deezerResult(*found);
    }
    case ChannelType::rocksky: {
        const auto found = rocksky.lookupTrackURL(track.artist, track.title, track.firstHeardAt, stop);
        if (!found) throw EnrichmentError::trackNotFoundYet();
        return {.url = found->url, .albumTitle = found->albumTitle, .artworkURL = found->artworkURL};
    }
    case ChannelType::spotify: {
        std::optional<SpotifyTrackResult> found;
        // An ISRC counts whenever the track has one, an empty one too, as for Deezer.
        if (track.isrc) found = spotify.searchByISRC(*track.isrc, track.id, stop);
        if (!found) found = spotify.searchByArtistTitle(track.artist, track.title, track.id, stop);
        if (!found) return {};
        return spotifyResult(*found);
    }
    default:
        throw EnrichmentError::unsupportedChannel(channel);
    }
}

} // namespace orvell
