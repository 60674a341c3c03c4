/*
 * Supplies enrichment clients that hold no queue: the live closures ignore their arguments and
 * return, while the test closures report the operation that was called. Callers can therefore
 * invoke both operations without first checking that a function is set.
 */
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

MusicKitBaselineEnrichmentClient MusicKitBaselineEnrichmentClientKey::liveValue() {
    return {
        .enqueue = [](const platform::UUID&, MusicKitBaselineEnrichmentPriority) {},
        .startProcessingIfNeeded = [] {},
    };
}

MusicKitBaselineEnrichmentClient MusicKitBaselineEnrichmentClientKey::testValue() {
    return {
        .enqueue =
            [](const platform::UUID&, MusicKitBaselineEnrichmentPriority) {
                platform::reportUnimplemented("MusicKitBaselineEnrichmentClient.enqueue");
            },
        .startProcessingIfNeeded =
            [] { platform::reportUnimplemented("MusicKitBaselineEnrichmentClient.startProcessingIfNeeded"); },
    };
}

} // namespace orvell
