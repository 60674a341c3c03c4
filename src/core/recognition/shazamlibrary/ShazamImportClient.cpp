/*
 * Joins the library reader and the importer into one callable import. The live key's own value
 * throws when run, while the test value returns an empty summary.
 */
#include "core/recognition/shazamlibrary/ShazamImportClient.h"

#include <stdexcept>
#include <utility>

namespace orvell {

// The importer is held by reference and must outlive the client and its copies; the reader is
// moved in.
ShazamImportClient ShazamImportClient::live(const ShazamLibraryImporter& importer,
                                            ShazamLibraryReader reader) {
    return {
        .runImport =
            [&importer, reader = std::move(reader)](const Progress& progress, std::stop_token stop) {
                // Read anew on each run, so an import sees the library as it is then. The stop
                // token reaches only the importer, so a stop does not interrupt this read.
                const auto snapshot = reader.snapshot(std::nullopt);
                return importer.runImport(snapshot.items, progress, std::move(stop));
            },
    };
}

ShazamImportClient ShazamImportClientKey::liveValue() {
    return {.runImport = [](const ShazamImportClient::Progress&,
                            std::stop_token) -> ShazamImportClient::ImportSummary {
        throw std::logic_error("ShazamImportClient: the application has no importer");
    }};
}

ShazamImportClient ShazamImportClientKey::testValue() {
    return {.runImport = [](const ShazamImportClient::Progress&, std::stop_token) {
        return ShazamImportClient::ImportSummary{};
    }};
}

} // namespace orvell
