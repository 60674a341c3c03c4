/*
 * Wraps the export folder access in a callable that asks for the granted folder on every call and
 * keeps no path of its own.
 */
#include "core/channels/files/ExportFolderClient.h"

#include "core/channels/files/ExportsFolderAccessKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ExportFolderClient ExportFolderClient::over(const ExportsFolderAccess& access) {
    return {.grantedFolder = [&access] { return access.grantedFolder(); }};
}

ExportFolderClient ExportFolderClientKey::liveValue() {
    // The access object is looked up once, when the client is made; later calls repeat only the
    // folder query.
    return {.grantedFolder = [access = platform::dependency<ExportsFolderAccessKey>()] {
        return access->grantedFolder();
    }};
}

ExportFolderClient ExportFolderClientKey::testValue() {
    return {.grantedFolder = platform::unimplemented<std::optional<std::filesystem::path>()>(
                "ExportFolderClient.grantedFolder", std::nullopt)};
}

} // namespace orvell
