#include "core/recognition/shazamlibrary/SnapshotFolder.h"

#include "platform/foundation/UUID.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace orvell {

namespace {

std::filesystem::path makePrivateFolder(const std::filesystem::path& temporaryFolder) {
    std::filesystem::create_directories(temporaryFolder);
    auto folder =
        temporaryFolder / (std::string(SnapshotFolder::prefix) + platform::UUID::random().toString());
    // mkdir fails on anything already there, so no one can slip a folder or link in under our name.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        throw std::filesystem::filesystem_error("Cannot create the Shazam library snapshot folder", folder,
                                                std::error_code(errno, std::generic_category()));
    }
    return folder;
}

} // namespace

SnapshotFolder::SnapshotFolder(const std::filesystem::path& temporaryFolder)
    : path_(makePrivateFolder(temporaryFolder)) {
    // A umask that takes the owner's own rights would leave the folder unusable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
}

SnapshotFolder::~SnapshotFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace orvell
