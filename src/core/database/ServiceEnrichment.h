#pragma once

#include "core/database/ChannelType.h"
#include "core/database/RawValue.h"
#include "core/database/ServiceEnrichmentStatus.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// What one enriching service returned for one track, with the state of the lookup; a row of
// "service_enrichments", at most one per track and channel type.
struct ServiceEnrichment {
    enum class Columns {
        trackID,
        channelID,
        status,
        url,
        externalID,
        releaseYear,
        albumTitle,
        artworkURL,
        attempts,
        lastAttemptAt,
        createdAt,
        updatedAt,
    };
    static constexpr std::string_view databaseTableName = "service_enrichments";
    static constexpr std::array primaryKey{Columns::trackID, Columns::channelID};

    platform::UUID trackID{};
    // The enriching service.
    ChannelType channelID{};
    ServiceEnrichmentStatus status = ServiceEnrichmentStatus::pending;
    // The service's page for the track.
    std::optional<std::string> url{};
    // The service's own identifier of the track: the MusicBrainz recording identifier for
    // listenbrainz, the decimal track number for deezer.
    std::optional<std::string> externalID{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    std::optional<std::string> artworkURL{};
    int attempts = 0;
    std::optional<platform::Date> lastAttemptAt{};
    platform::Date createdAt{};
    platform::Date updatedAt{};

    platform::StatementArguments databaseValues() const;
    static ServiceEnrichment decode(const platform::Row& row);

    friend bool operator==(const ServiceEnrichment&, const ServiceEnrichment&) = default;
};

template <>
struct RawValues<ServiceEnrichment::Columns> {
    using enum ServiceEnrichment::Columns;
    static constexpr std::array<std::pair<ServiceEnrichment::Columns, std::string_view>, 12> cases{{
        {trackID, "track_id"},
        {channelID, "channel_id"},
        {status, "status"},
        {url, "url"},
        {externalID, "external_id"},
        {releaseYear, "release_year"},
        {albumTitle, "album_title"},
        {artworkURL, "artwork_url"},
        {attempts, "attempts"},
        {lastAttemptAt, "last_attempt_at"},
        {createdAt, "created_at"},
        {updatedAt, "updated_at"},
    }};
};

} // namespace orvell
