#pragma once

#include "core/recognition/shazamlibrary/SnapshotFolder.h"

#include <filesystem>

namespace orvell {

// A consistent copy of the Shazam library store, made through SQLite's backup interface from a
// read-only connection: the copy holds exactly the transactions committed when it was taken, also
// those still in the store's write-ahead log, whatever a writer does meanwhile. It lies in a
// snapshot folder of its own, which goes when the object does.
class ShazamLibraryStoreCopy {
public:
    // Makes "<temporaryFolder>/shazamlib-snapshot-<UUID>" and copies `store` into it under its own
    // name. Throws std::filesystem::filesystem_error when the folder cannot be made and
    // platform::DatabaseError when the store cannot be read; nothing is left behind then.
    ShazamLibraryStoreCopy(const std::filesystem::path& store, const std::filesystem::path& temporaryFolder);

    ShazamLibraryStoreCopy(const ShazamLibraryStoreCopy&) = delete;
    ShazamLibraryStoreCopy& operator=(const ShazamLibraryStoreCopy&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }
    const std::filesystem::path& file() const { return file_; }

private:
    SnapshotFolder folder_;
    std::filesystem::path file_;
};

} // namespace orvell
