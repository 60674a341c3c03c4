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
};

// Live: the application sets one over its importer, the one its library mirror uses, at start-up;
// without it an import throws std::logic_error. Test: a summary of zeros, touching nothing.
struct ShazamImportClientKey {
    using Value = ShazamImportClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
