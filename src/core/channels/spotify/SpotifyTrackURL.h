#pragma once

#include "core/database/TrackWithEnrichments.h"

#include <optional>
#include <string>

namespace orvell {

// The track's page on Spotify as the Spotify lookup found it, whatever the lookup's status;
// nothing without one.
std::optional<std::string> spotifyTrackURL(const EnrichmentsByType& enrichments);

} // namespace orvell
