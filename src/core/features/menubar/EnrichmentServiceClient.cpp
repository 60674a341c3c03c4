#include "core/features/menubar/EnrichmentServiceClient.h"

#include "core/enrichment/EnrichmentService.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

EnrichmentServiceClient EnrichmentServiceClientKey::liveValue() {
    return {.enrichImmediately = [](const platform::UUID& trackID, ChannelType channelType) {
        EnrichmentService::shared()->enrichImmediately(trackID, channelType);
    }};
}

EnrichmentServiceClient EnrichmentServiceClientKey::testValue() {
    return {.enrichImmediately = platform::unimplemented<void(const platform::UUID&, ChannelType)>(
                "EnrichmentServiceClient.enrichImmediately")};
}

} // namespace orvell
