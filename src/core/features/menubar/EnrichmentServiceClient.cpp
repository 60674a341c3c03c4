/*
 * Supplies the default enrichment clients, whose one operation reports its own name instead of
 * looking a track up.
 */
#include "core/features/menubar/EnrichmentServiceClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

EnrichmentServiceClient EnrichmentServiceClientKey::liveValue() {
    return {.enrichImmediately =
                unwired<const platform::UUID&, ChannelType>("EnrichmentServiceClient.enrichImmediately")};
}

// A test that expects a lookup has to set enrichImmediately itself, because this one throws.
EnrichmentServiceClient EnrichmentServiceClientKey::testValue() {
    return {.enrichImmediately = platform::unimplemented<void(const platform::UUID&, ChannelType)>(
                "EnrichmentServiceClient.enrichImmediately")};
}

} // namespace orvell
