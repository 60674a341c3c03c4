#pragma once

#include "core/database/ChannelType.h"
#include "platform/database/DatabaseQueue.h"

#include <functional>
#include <vector>

namespace orvell {

// Which channel types enrich tracks for the user: the types of the enabled instances that can
// enrich, each once, sorted by raw value so that the same types always give the same export
// columns. Whether an instance has credentials plays no part.
struct ActiveEnrichmentChannelTypesClient {
    // One read access; throws the database's errors unchanged.
    std::function<std::vector<ChannelType>()> fetch;

    // Over `queue`, which must outlive the value.
    static ActiveEnrichmentChannelTypesClient live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: reports
// "ActiveEnrichmentChannelTypesClient.fetch" and answers the empty list.
struct ActiveEnrichmentChannelTypesClientKey {
    using Value = ActiveEnrichmentChannelTypesClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
