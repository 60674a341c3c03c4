#pragma once

#include "core/database/ChannelType.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <stop_token>

namespace orvell {

// How a channel asks the enrichment service to look a track up on the channel's service at once,
// e.g. right after a scrobble made the service know the track.
struct EnrichmentTrigger {
    // Starts the lookup and returns without waiting: the enrichment service runs it on a task of
    // its own and records the outcome. Never throws; callable from any thread.
    std::function<void(const platform::UUID& trackID, ChannelType service)> enrichImmediately;
    // The same lookup in the calling thread, for a channel whose publication lasts until the
    // track's page is known: returns once the outcome is recorded, or early on a stop request.
    // Never throws.
    std::function<void(const platform::UUID& trackID, ChannelType service, std::stop_token stop)>
        enrichImmediatelyAndWait;
};

// Live: the application sets one over its enrichment service at start-up; without it each request
// is reported as an issue and dropped. Test: unimplemented ("EnrichmentTrigger.enrichImmediately",
// "EnrichmentTrigger.enrichImmediatelyAndWait").
struct EnrichmentTriggerKey {
    using Value = EnrichmentTrigger;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
