#pragma once

#include "core/database/ChannelType.h"
#include "platform/database/DatabaseQueue.h"

#include <functional>
#include <vector>

namespace orvell {

// Which channel types enrich tracks for the user: the types of the enabled instances that can
// enrich (as their descriptions say), each once, sorted by raw value so that the same types always
// give the same export columns. Whether an instance has credentials plays no part.
struct ActiveEnrichmentChannelTypesClient {
    // One read access; throws the database's errors unchanged.
    std::function<std::vector<ChannelType>()> fetch;

    // Over `queue`, which must outlive the value, for the types that can enrich, `enrichingTypes`.
    static ActiveEnrichmentChannelTypesClient live(platform::DatabaseQueue& queue,
                                                   std::vector<ChannelType> enrichingTypes);
};

// Live: the application sets it at start-up, for the channel types it knows; before that, fetch
// throws std::logic_error. Test: reports "ActiveEnrichmentChannelTypesClient.fetch" and answers the
// empty list.
struct ActiveEnrichmentChannelTypesClientKey {
    using Value = ActiveEnrichmentChannelTypesClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
