#include "core/channels/files/ExportFolderClient.h"

#include "core/channels/files/ExportsFolderAccessKey.h"
#include "platform/dependencies/DependencyValues.h"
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
    return {.grantedFolder = [access = platform::dependency<ExportsFolderAccessKey>()] {
        return plintha::executeOnMainThread([&access] { return grantedFolderOf(*access); });
    }};
}

ExportFolderClient ExportFolderClientKey::testValue() {
    return {.grantedFolder = platform::unimplemented<std::optional<std::filesystem::path>()>(
                "ExportFolderClient.grantedFolder", std::nullopt)};
}

} // namespace orvell
