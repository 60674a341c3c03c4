/*
 * Hands the lookup to enrichmentPage, fixed to the Spotify channel type.
 */
#include "core/channels/spotify/SpotifyTrackURL.h"

namespace orvell {

std::optional<std::string> spotifyTrackURL(const EnrichmentsByType& enrichments) {
    return enrichmentPage(enrichments, ChannelType::spotify);
}

} // namespace orvell
