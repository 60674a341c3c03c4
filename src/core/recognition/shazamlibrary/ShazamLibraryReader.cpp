/*
 * Fills in a reader's two functions, either over a real store file, read through the SQLite reader
 * and watched with a debounce, or with inert ones for tests.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"

#include "core/database/TrackDatabase.h"
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "platform/concurrency/AsyncChannel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvell {

std::filesystem::path ShazamLibraryReader::storeLocation() {
    // Without a container the empty path leaves only the relative name "ShazamLibrary.sqlite".
    return TrackDatabase::appGroupContainer().value_or(std::filesystem::path()) / storeFileName;
}

ShazamLibraryReader ShazamLibraryReader::live(std::filesystem::path store) {
    // Both functions keep their own copy of the path, because they can run after this call has
    // returned.
    return {
        .snapshot =
            [store](std::optional<std::int64_t> since) {
                return ShazamLibrarySQLiteReader::snapshot(store, since,
                                                           std::filesystem::temp_directory_path());
            },
        .changes =
            [store] {
                const auto companion = [&](std::string_view suffix) {
                    auto file = store;
                    // Appends to the file name itself, where "/" would add a path component:
                    // "ShazamLibrary.sqlite" becomes "ShazamLibrary.sqlite-wal".
                    file += suffix;
                    return file;
                };
                return makeChangeStream({store, companion("-wal"), companion("-shm")}, changeDebounce);
            },
    };
}

ShazamLibraryReader ShazamLibraryReaderKey::liveValue() {
    return ShazamLibraryReader::live(ShazamLibraryReader::storeLocation());
}

ShazamLibraryReader ShazamLibraryReaderKey::testValue() {
    return {
        .snapshot = [](std::optional<std::int64_t>) { return ShazamLibrarySnapshot{}; },
        .changes =
            [] {
                // Only the lambda below holds this channel, so nothing can be sent into it, and
                // the shared pointer keeps it alive as long as the stream's function.
                auto never = std::make_shared<platform::AsyncChannel<std::monostate>>();
                return ShazamLibraryChanges(
                    [never](std::stop_token stop) { return never->next(std::move(stop)); }, nullptr);
            },
    };
}

} // namespace orvell
