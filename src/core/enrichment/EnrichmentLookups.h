#pragma once

#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/listenbrainz/ListenBrainzKeychainClient.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/channels/spotify/SpotifyClient.h"
#include "core/database/ChannelType.h"
#include "core/database/Track.h"
#include "core/enrichment/DeezerTrackResult.h"
#include "core/enrichment/EnrichmentResult.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace orvell {

// What each enriching service is asked about a track, and how its answer becomes an
// EnrichmentResult. Writes nothing to the database; a copy may be used from any thread.
struct EnrichmentLookups {
    // Looks a track up on Deezer by its ISRC; nullopt when Deezer has no usable track. Throws
    // the lookup's error.
    using DeezerLookup = std::function<std::optional<DeezerTrackResult>(
        const std::string& isrc, const std::optional<platform::UUID>& trackID, std::stop_token stop)>;

    LastFMClient lastFM;
    ListenBrainzClient listenBrainz;
    ListenBrainzKeychainClient listenBrainzKeychain;
    RockskyClient rocksky;
    SpotifyClient spotify;
    DeezerLookup deezer;

    // The service clients from the dependency values, with `deezer`.
    static EnrichmentLookups fromDependencies(DeezerLookup deezer);

    // The empty result when the service does not know the track. Spotify is searched by the
    // track's ISRC first, then by its artist and title. Throws EnrichmentError
    // (missingTrackData for an empty artist or title, unsupportedChannel for a type without a
    // lookup, trackNotFoundYet when Rocksky does not list the listen yet) or the client's error
    // unchanged. A ListenBrainz answer that the token is invalid deletes the stored token and
    // user name before its error is thrown.
    EnrichmentResult query(ChannelType channel, const Track& track, std::stop_token stop) const;
};

} // namespace orvell
