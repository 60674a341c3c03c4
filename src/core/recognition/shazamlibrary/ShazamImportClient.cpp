#include "core/recognition/shazamlibrary/ShazamImportClient.h"

#include "core/channels/publishing/PublishingService.h"
#include "core/database/TrackDatabase.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/errortracking/SentryReporter.h"

#include <memory>
#include <utility>

namespace orvell {

ShazamImportClient ShazamImportClient::live(const ShazamLibraryImporter& importer,
                                            ShazamLibraryReader reader) {
    return {
        .runImport =
            [&importer, reader = std::move(reader)](const Progress& progress, std::stop_token stop) {
                const auto snapshot = reader.snapshot(std::nullopt);
                return importer.runImport(snapshot.items, progress, std::move(stop));
            },
    };
}

const ShazamLibraryImporter& ShazamImportClient::sharedImporter() {
    static const ShazamLibraryImporter importer(
        TrackDatabase::shared().dbQueue(), platform::dependency<platform::UUIDGeneratorKey>(),
        [](ListenSource source) { return PublishingService::shared()->routedInstanceIDs(source); },
        std::make_shared<plintha::SentryReporter>());
    return importer;
}

ShazamImportClient ShazamImportClientKey::liveValue() {
    return ShazamImportClient::live(ShazamImportClient::sharedImporter(),
                                    platform::dependency<ShazamLibraryReaderKey>());
}

ShazamImportClient ShazamImportClientKey::testValue() {
    return {.runImport = [](const ShazamImportClient::Progress&, std::stop_token) {
        return ShazamImportClient::ImportSummary{};
    }};
}

} // namespace orvell
