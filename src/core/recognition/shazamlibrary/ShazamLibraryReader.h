#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryChangeStream.h"
#include "core/recognition/shazamlibrary/ShazamLibrarySnapshot.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace orvell {

// Reads the user's Shazam library and tells when it may have changed. The library is a copy of
// the store that Shazam keeps, placed by the user in the application's data folder; it is only
// ever read. Callable from any thread.
struct ShazamLibraryReader {
    static constexpr std::string_view storeFileName = "ShazamLibrary.sqlite";
    static constexpr std::chrono::milliseconds changeDebounce{500};

    // Every entry, or with `since` only those whose store key is above it. Throws
    // ShazamLibrarySQLiteReader::ReadError, or std::filesystem::filesystem_error when no private
    // folder for the snapshot can be made.
    std::function<ShazamLibrarySnapshot(std::optional<std::int64_t> since)> snapshot;
    // A new stream of possible changes for each call.
    std::function<ShazamLibraryChanges()> changes;

    // "ShazamLibrary.sqlite" in the application's data folder.
    static std::filesystem::path storeLocation();

    // Over the store at `store`, with the snapshot copies in the system's temporary folder and the
    // store, its "-wal" and its "-shm" file watched for changes.
    static ShazamLibraryReader live(std::filesystem::path store);
};

// Live: over storeLocation(). Test: an empty snapshot, and changes that never come and never end.
struct ShazamLibraryReaderKey {
    using Value = ShazamLibraryReader;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
