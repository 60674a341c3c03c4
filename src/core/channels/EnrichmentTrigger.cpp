/*
 * Lets code ask for a track's enrichment through functions whose real implementation is installed
 * separately at run time. installEnrichmentService puts that implementation into one process-wide,
 * lock-guarded slot, and the functions from liveValue look into the slot at each call and forward
 * to what they find. A call made before installation is reported as an issue and does nothing
 * else.
 */
#include "core/channels/EnrichmentTrigger.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/IssueReporting.h"
#include "platform/dependencies/Unimplemented.h"

#include <utility>

namespace orvell {

namespace {
platform::LockIsolated<EnrichmentTrigger>& installedService() {
    static platform::LockIsolated<EnrichmentTrigger> service;
    return service;
}
} // namespace

void EnrichmentTrigger::installEnrichmentService(EnrichmentTrigger service) {
    installedService().setValue(std::move(service));
}

// The functions capture no service, so a trigger obtained before installEnrichmentService still
// reaches the one installed later, and a replacement takes effect at the next call.
EnrichmentTrigger EnrichmentTriggerKey::liveValue() {
    return {.enrichImmediately =
                [](const platform::UUID& trackID, ChannelType service) {
                    // Taking one copy means that the check and the call see the same function even
                    // if another thread installs a service in between.
                    const auto enrich = installedService().value().enrichImmediately;
                    if (!enrich) {
                        platform::reportIssue("EnrichmentTrigger.enrichImmediately has no live value");
                        return;
                    }
                    enrich(trackID, service);
                },
            .enrichImmediatelyAndWait =
                [](const platform::UUID& trackID, ChannelType service, std::stop_token stop) {
                    const auto enrich = installedService().value().enrichImmediatelyAndWait;
                    if (!enrich) {
                        platform::reportIssue("EnrichmentTrigger.enrichImmediatelyAndWait has no live value");
                        return;
                    }
                    enrich(trackID, service, std::move(stop));
                }};
}

EnrichmentTrigger EnrichmentTriggerKey::testValue() {
    return {.enrichImmediately =
                [](const platform::UUID&, ChannelType) {
                    platform::reportUnimplemented("EnrichmentTrigger.enrichImmediately");
                },
            .enrichImmediatelyAndWait =
                [](const platform::UUID&, ChannelType, std::stop_token) {
                    platform::reportUnimplemented("EnrichmentTrigger.enrichImmediatelyAndWait");
                }};
}

} // namespace orvell
