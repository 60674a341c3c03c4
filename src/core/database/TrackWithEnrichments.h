#pragma once

#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "platform/foundation/UUID.h"

#include <map>
#include <optional>
#include <string>

namespace orvell {

// A track's enrichments, keyed by the enriching channel type.
using EnrichmentsByType = std::map<ChannelType, ServiceEnrichment>;

// The page the lookup of `type` found for the track, whatever the lookup's status; nullopt without
// one.
std::optional<std::string> enrichmentPage(const EnrichmentsByType& enrichments, ChannelType type);

// The track's album title, else the one the Last.fm lookup found.
std::optional<std::string> albumTitle(const Track& track, const EnrichmentsByType& enrichments);

// The address of the recording's page on the ListenBrainz web site, from the listenbrainz
// enrichment's external identifier whatever the enrichment's status; nullopt without one, or when
// the identifier does not make a valid URL.
std::optional<std::string> listenBrainzRecordingURL(const EnrichmentsByType& enrichments);

// A track with what the enriching services found and the user's like, where the subject is the
// track rather than one listen of it. Assembled from the database, never stored.
struct TrackWithEnrichments {
    Track track{};
    EnrichmentsByType enrichments{};
    std::optional<TrackSentiment> sentiment{};

    const platform::UUID& id() const { return track.id; }
    bool isLiked() const { return sentiment.has_value(); }
    std::optional<std::string> listenBrainzRecordingURL() const {
        return orvell::listenBrainzRecordingURL(enrichments);
    }

    friend bool operator==(const TrackWithEnrichments&, const TrackWithEnrichments&) = default;
};

} // namespace orvell
