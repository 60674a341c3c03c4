#include "core/features/menubar/EnrichmentServiceClient.h"

#include "core/channels/EnrichmentTrigger.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

EnrichmentServiceClient EnrichmentServiceClientKey::liveValue() {
    return {.enrichImmediately = [](const platform::UUID& trackID, ChannelType channelType) {
        platform::dependency<EnrichmentTriggerKey>().enrichImmediatelyAndWait(trackID, channelType, {});
    }};
}

EnrichmentServiceClient EnrichmentServiceClientKey::testValue() {
    return {.enrichImmediately = platform::unimplemented<void(const platform::UUID&, ChannelType)>(
                "EnrichmentServiceClient.enrichImmediately")};
}

} // namespace orvell
