/*
 * Answers which enriching channel types have at least one enabled instance. The live closure keeps
 * the queue's address and its own set of enriching types, and each fetch queries the instances
 * again, so a change to an instance shows at the next call. The key's two values serve the time
 * before the application sets the real one, and tests.
 */
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"

#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace orvell {

ActiveEnrichmentChannelTypesClient
ActiveEnrichmentChannelTypesClient::live(platform::DatabaseQueue& queue,
                                         std::vector<ChannelType> enrichingTypes) {
    return {.fetch = [db = &queue,
                      enriching = std::set<ChannelType>(enrichingTypes.begin(), enrichingTypes.end())] {
        const auto instances = db->read(fetchEnabledChannelInstances);
        std::set<ChannelType> types;
        for (const auto& instance : instances) {
            if (enriching.contains(instance.channelType)) types.insert(instance.channelType);
        }
        std::vector<ChannelType> sorted(types.begin(), types.end());
        // The set has removed duplicates but orders by the enumerators' underlying values, which
        // need not agree with rawValue, so the order callers rely on comes from this sort.
        std::sort(sorted.begin(), sorted.end(),
                  [](ChannelType left, ChannelType right) { return rawValue(left) < rawValue(right); });
        return sorted;
    }};
}

ActiveEnrichmentChannelTypesClient ActiveEnrichmentChannelTypesClientKey::liveValue() {
    return {.fetch = []() -> std::vector<ChannelType> {
        throw std::logic_error("ActiveEnrichmentChannelTypesClient: the application has not set it");
    }};
}

ActiveEnrichmentChannelTypesClient ActiveEnrichmentChannelTypesClientKey::testValue() {
    return {.fetch = platform::unimplemented<std::vector<ChannelType>()>(
                "ActiveEnrichmentChannelTypesClient.fetch", {})};
}

} // namespace orvell
