#pragma once

#include "core/database/ChannelType.h"
#include "platform/foundation/UUID.h"

#include <functional>

namespace orvell {

// The menu bar's way to the enrichment service, to look a track up again on one service.
struct EnrichmentServiceClient {
    // Makes sure the track's entry for the type exists and is pending, and processes it at once.
    // Blocks until the lookup has recorded its outcome; never throws. Callable from any thread.
    std::function<void(const platform::UUID& trackID, ChannelType channelType)> enrichImmediately;
};

// Live: installed by the application at start-up over its enrichment service; until then every
// use reports that it is missing. Test: enrichImmediately reports
// "EnrichmentServiceClient.enrichImmediately" and throws.
struct EnrichmentServiceClientKey {
    using Value = EnrichmentServiceClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
