#pragma once

#include <filesystem>
#include <string_view>

namespace orvell {

// A folder of its own under the temporary folder, "shazamlib-snapshot-<UUID>", that only the
// user may enter, for the private copies of one read of the Shazam library. It goes with
// everything in it when the object does.
class SnapshotFolder {
public:
    static constexpr std::string_view prefix = "shazamlib-snapshot-";

    // Throws std::filesystem::filesystem_error when the folder cannot be made.
    explicit SnapshotFolder(const std::filesystem::path& temporaryFolder);
    ~SnapshotFolder();

    SnapshotFolder(const SnapshotFolder&) = delete;
    SnapshotFolder& operator=(const SnapshotFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace orvell
