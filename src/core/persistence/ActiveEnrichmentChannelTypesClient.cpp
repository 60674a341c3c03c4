#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"

#include "core/database/ChannelCapability.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <set>

namespace orvell {

ActiveEnrichmentChannelTypesClient ActiveEnrichmentChannelTypesClient::live(platform::DatabaseQueue& queue) {
    return {.fetch = [db = &queue] {
        const auto instances = db->read(fetchEnabledChannelInstances);
        std::set<ChannelType> types;
        for (const auto& instance : instances) {
            if (capabilities(instance.channelType).contains(ChannelCapability::enrichment))
                types.insert(instance.channelType);
        }
        std::vector<ChannelType> sorted(types.begin(), types.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](ChannelType left, ChannelType right) { return rawValue(left) < rawValue(right); });
        return sorted;
    }};
}

ActiveEnrichmentChannelTypesClient ActiveEnrichmentChannelTypesClientKey::liveValue() {
    return ActiveEnrichmentChannelTypesClient::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

ActiveEnrichmentChannelTypesClient ActiveEnrichmentChannelTypesClientKey::testValue() {
    return {.fetch = platform::unimplemented<std::vector<ChannelType>()>(
                "ActiveEnrichmentChannelTypesClient.fetch", {})};
}

} // namespace orvell
