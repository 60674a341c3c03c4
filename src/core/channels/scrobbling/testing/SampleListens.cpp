/*
 * Builds a fixed listen and enrichments from the same constants, so that an enrichment made here
 * carries the track identifier of the sample listen and the two can be combined.
 */
#include "core/channels/scrobbling/testing/SampleListens.h"

#include <chrono>

namespace orvell {

namespace {
// The result of parse() is dereferenced directly, so the literals must stay well-formed UUIDs.
const auto trackID = *platform::UUID::parse("6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01");
const auto listenID = *platform::UUID::parse("2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809");
// The 750 ms make truncation and rounding to seconds differ: 1700000000 against 1700000001.
const platform::Date recognizedAt = platform::Date(std::chrono::milliseconds(1'700'000'000'750));
} // namespace

TrackWithContext sampleListen() {
    return {
        .track = {.id = trackID,
                  .title = "Teardrop",
                  .artist = "Massive Attack",
                  .firstHeardAt = recognizedAt},
        .listen = {.id = listenID, .trackID = trackID, .recognizedAt = recognizedAt},
    };
}

std::string sampleListenPrefix() {
    return "[" + listenID.toString() + "] ";
}

ServiceEnrichment sampleEnrichment(ChannelType service, std::optional<std::string> url,
                                   std::optional<std::string> albumTitle, ServiceEnrichmentStatus status) {
    return {.trackID = trackID,
            .channelID = service,
            .status = status,
            .url = std::move(url),
            .albumTitle = std::move(albumTitle),
            .createdAt = recognizedAt,
            .updatedAt = recognizedAt};
}

TrackWithContext withEnrichments(TrackWithContext listen,
                                 std::initializer_list<ServiceEnrichment> enrichments) {
    // Enrichments are keyed by channel, so a later one for the same channel replaces the earlier
    // one.
    for (const auto& enrichment : enrichments)
        listen.enrichments.insert_or_assign(enrichment.channelID, enrichment);
    return listen;
}

} // namespace orvell
