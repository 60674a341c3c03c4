#pragma once

#include "platform/defaults/DefaultsValue.h"
#include "platform/log/Logger.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace platform {

// Identifies one version of a file on disk cheaply. Every write replaces the file, so a new
// version has a new inode as well as a new modification time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The JSON file of one defaults suite. Never throws for what it finds on disk: problems are
// logged and the suite reads as empty.
class DefaultsFile {
public:
    struct Contents {
        DefaultsDictionary values;
        std::optional<FileStamp> stamp; // null when there is no file
        // Where a damaged file was kept by this read.
        std::optional<std::filesystem::path> setAside{};
    };

    // Settings are small; a larger file is not a suite and is kept aside as a damaged one.
    static constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

    explicit DefaultsFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::optional<FileStamp> stamp() const;

    // A file that isn't a valid suite is renamed to "<file>.corrupt" (or "<file>.corrupt-2", ...)
    // so that nothing in it is lost, and reads as empty. What is not a regular file (a FIFO, a
    // device) is left where it is, unread, and reads as empty too.
    Contents read() const;

    // Replaces the file atomically: a temporary file in the same folder, mode 0600, is written,
    // synced and renamed over it, so a failed write leaves the previous file as it was. Returns
    // the stamp of the new file, null when it could not be written.
    std::optional<FileStamp> write(const DefaultsDictionary& values) const;

private:
    // The name the damaged file was given; nothing when it was not moved.
    std::optional<std::filesystem::path> keepCorruptAside(const FileStamp& corrupt) const;

    std::filesystem::path path_;
    Logger logger_;
};

} // namespace platform
