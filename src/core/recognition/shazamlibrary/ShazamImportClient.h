#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"
#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"

#include <functional>
#include <stop_token>

namespace orvell {

// Imports the whole Shazam library into the history, for the History window's import sheet.
// Callable from any thread; it blocks until the import is done.
struct ShazamImportClient {
    using ImportSummary = ShazamLibraryImporter::ImportSummary;
    using Progress = ShazamLibraryImporter::Progress;

    // Reads every entry of the library and imports it; throws what the reader or the importer
    // throws (platform::CancellationError once `stop` is requested).
    std::function<ImportSummary(const Progress& progress, std::stop_token stop)> runImport;

    // `importer` must outlive the client.
    static ShazamImportClient live(const ShazamLibraryImporter& importer, ShazamLibraryReader reader);

    // The one importer of the application, shared with the library mirror: over the shared history
    // database, with the identifier dependency, the publishing service's routing and error
    // tracking. A run before the publishing service exists fails before it touches the history.
    static const ShazamLibraryImporter& sharedImporter();
};

// Live: over sharedImporter() and the reader dependency. Test: a summary of zeros, touching
// nothing.
struct ShazamImportClientKey {
    using Value = ShazamImportClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
