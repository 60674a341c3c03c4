/*
 * Gives tests an export folder built over their own settings, while the live value throws, so that
 * reading it before the application has supplied one fails at once.
 */
#include "core/channels/files/ExportsFolderAccessKey.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <stdexcept>

namespace orvell {

ExportsFolderAccessKey::Value ExportsFolderAccessKey::liveValue() {
    throw std::logic_error(
        "ExportsFolderAccessKey has no live value: the application makes the export folder at start-up");
}

ExportsFolderAccessKey::Value ExportsFolderAccessKey::testValue() {
    return std::make_shared<ExportsFolderAccess>(platform::dependency<platform::UserDefaultsKey>());
}

} // namespace orvell
