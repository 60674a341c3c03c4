#include "core/recognition/MusicKitBaselineEnrichmentClient.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/Unimplemented.h"

#include <utility>

namespace orvell {

namespace {
struct InstalledService {
    MusicKitBaselineEnrichmentClient::Enqueue enqueue;
    MusicKitBaselineEnrichmentClient::StartProcessing startProcessingIfNeeded;
};

platform::LockIsolated<InstalledService>& installedService() {
    static platform::LockIsolated<InstalledService> service;
    return service;
}
} // namespace

void MusicKitBaselineEnrichmentClient::installEnrichmentService(Enqueue enqueue,
                                                                StartProcessing startProcessingIfNeeded) {
    installedService().setValue({std::move(enqueue), std::move(startProcessingIfNeeded)});
}

MusicKitBaselineEnrichmentClient MusicKitBaselineEnrichmentClientKey::liveValue() {
    return {
        .enqueue =
            [](const platform::UUID& trackID, MusicKitBaselineEnrichmentPriority priority) {
                if (const auto enqueue = installedService().value().enqueue) enqueue(trackID, priority);
            },
        .startProcessingIfNeeded =
            [] {
                if (const auto start = installedService().value().startProcessingIfNeeded) start();
            },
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
