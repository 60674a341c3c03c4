#pragma once

#include <filesystem>
#include <string_view>

namespace orvell {

// A consistent copy of the Shazam library store, made through SQLite's backup interface from a
// read-only connection: the copy holds exactly the transactions committed when it was taken, also
// those still in the store's write-ahead log, whatever a writer does meanwhile. It lies in a
// folder of its own that only the user may enter, and the folder goes with everything in it when
// the object does.
class ShazamLibraryStoreCopy {
public:
    static constexpr std::string_view folderPrefix = "shazamlib-snapshot-";

    // Makes "<temporaryFolder>/shazamlib-snapshot-<UUID>" and copies `store` into it under its own
    // name. Throws std::filesystem::filesystem_error when the folder cannot be made and
    // platform::DatabaseError when the store cannot be read; nothing is left behind then.
    ShazamLibraryStoreCopy(const std::filesystem::path& store, const std::filesystem::path& temporaryFolder);

    ShazamLibraryStoreCopy(const ShazamLibraryStoreCopy&) = delete;
    ShazamLibraryStoreCopy& operator=(const ShazamLibraryStoreCopy&) = delete;

    const std::filesystem::path& folder() const { return folder_.path; }
    const std::filesystem::path& file() const { return file_; }

private:
    struct OwnedFolder {
        explicit OwnedFolder(std::filesystem::path folder);
        ~OwnedFolder();
        OwnedFolder(const OwnedFolder&) = delete;
        OwnedFolder& operator=(const OwnedFolder&) = delete;

        std::filesystem::path path;
    };

    OwnedFolder folder_;
    std::filesystem::path file_;
};

} // namespace orvell
