#include "core/channels/files/ExportFolderClient.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/tasks/TaskExtensions.h"

namespace orvell {

namespace {

std::optional<std::filesystem::path> grantedFolderOf(const ExportsFolderAccess& access) {
    if (!access.isGranted()) return std::nullopt;
    return access.bookmarkURL();
}

} // namespace

ExportFolderClient ExportFolderClient::over(const ExportsFolderAccess& access) {
    return {.grantedFolder = [&access] {
        return plintha::executeOnMainThread([&access] { return grantedFolderOf(access); });
    }};
}

ExportFolderClient ExportFolderClientKey::liveValue() {
    return {.grantedFolder = [] {
        return plintha::executeOnMainThread([] { return grantedFolderOf(ExportsFolderAccess::shared()); });
    }};
}

ExportFolderClient ExportFolderClientKey::testValue() {
    return {.grantedFolder = platform::unimplemented<std::optional<std::filesystem::path>()>(
                "ExportFolderClient.grantedFolder", std::nullopt)};
}

} // namespace orvell
