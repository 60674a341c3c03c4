#pragma once

#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/TrackWithContext.h"
#include "core/database/TrackWithEnrichments.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// One enriching service's data about a track as exported; the lookup's state is not.
struct ServiceEnrichmentExport {
    std::optional<std::string> url{};
    // The service's own identifier of the track.
    std::optional<std::string> id{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    std::optional<std::string> artworkURL{};

    // Whatever the row's status: a row without data yet exports with every field absent.
    static ServiceEnrichmentExport from(const ServiceEnrichment& enrichment);

    friend bool operator==(const ServiceEnrichmentExport&, const ServiceEnrichmentExport&) = default;
};

// A listen, or a track, as it leaves the application: a line of the JSONL export, a row of the
// CSV export and the input of a Shortcuts workflow. The enrichment data is that of the channel
// types the caller names, normally those ActiveEnrichmentChannelTypesClient answers.
struct ExportableTrack {
    platform::UUID id{};
    std::optional<std::string> shazamID{};
    platform::Date recognizedAt{};
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> artworkURL{};
    std::optional<std::string> isrc{};
    std::vector<std::string> genres{};
    // Nothing the application records says so; kept for readers of the format.
    std::optional<bool> explicitContent{};
    std::optional<std::int64_t> durationSeconds{};
    std::optional<std::string> appleMusicID{};
    std::optional<std::string> appleMusicURL{};
    std::optional<int> releaseYear{};
    std::optional<std::string> albumTitle{};
    bool isLiked = false;
    // Keyed by channel-type raw value.
    std::map<std::string, ServiceEnrichmentExport> enrichments{};

    // The listen: its identifier and recognition time.
    static ExportableTrack from(const TrackWithContext& listen, const std::vector<ChannelType>& channelTypes);
    // The track, where there is no particular listen: its identifier and first-heard time.
    static ExportableTrack from(const TrackWithEnrichments& track,
                                const std::vector<ChannelType>& channelTypes);

    // The entries of the listed types that have one, under their raw values.
    static std::map<std::string, ServiceEnrichmentExport>
    exportedEnrichments(const EnrichmentsByType& enrichments, const std::vector<ChannelType>& channelTypes);

    // 15 fixed columns, then five per listed type (a type listed twice gives them twice).
    static std::vector<std::string> csvHeader(const std::vector<ChannelType>& channelTypes);
    // One unquoted text per header column; quoting is the file writer's business.
    std::vector<std::string> csvRow(const std::vector<ChannelType>& channelTypes) const;

    friend bool operator==(const ExportableTrack&, const ExportableTrack&) = default;
};

// "2024-05-01T12:34:56Z": UTC, whole seconds.
std::string internetDateTime(platform::Date date);

// JSON objects whose absent fields have no key. Reading requires id, recognizedAt, genres, isLiked
// and enrichments; a missing or mistyped key throws nlohmann::json::exception, a null optional
// reads as absent.
void to_json(nlohmann::json& json, const ServiceEnrichmentExport& enrichment);
void from_json(const nlohmann::json& json, ServiceEnrichmentExport& enrichment);
void to_json(nlohmann::json& json, const ExportableTrack& track);
void from_json(const nlohmann::json& json, ExportableTrack& track);

} // namespace orvell
