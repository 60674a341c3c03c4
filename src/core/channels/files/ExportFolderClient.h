#pragma once

#include "core/channels/files/ExportsFolderAccess.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace orvell {

// The Files channel's view of the export folder, from any thread without waiting for the main
// queue.
struct ExportFolderClient {
    // The folder while access is granted; nothing otherwise.
    std::function<std::optional<std::filesystem::path>()> grantedFolder;

    // Over `access`, which must outlive the value.
    static ExportFolderClient over(const ExportsFolderAccess& access);
};

// Live: over the export folder of ExportsFolderAccessKey. Test: reports "ExportFolderClient.grantedFolder"
// and answers nothing.
struct ExportFolderClientKey {
    using Value = ExportFolderClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
