#include "core/lifecycle/StartupFailure.h"

#include "platform/l10n/Localized.h"

namespace orvell {

StartupFailure StartupFailure::cannotOpen(const std::filesystem::path& file, const std::string& reason) {
    return {
        .title = platform::localized("startupFailure.cannotOpen.title", "Orvell cannot start",
                                     "Title of the dialog shown when a data file cannot be opened at launch"),
        .message = platform::localized(
            "startupFailure.cannotOpen.message",
            "Orvell could not open {0}: {1}\n\nThe file was left as it is. Move it aside or restore a "
            "backup, "
            "then start Orvell again.",
            "Shown when a data file cannot be opened at launch; {0} is the file's path, {1} the reason",
            file.string(), reason),
    };
}

StartupFailure StartupFailure::dataFolderInUse(const std::filesystem::path& folder) {
    return {
        .title = platform::localized("startupFailure.dataFolderInUse.title", "Orvell is already running",
                                     "Title of the dialog shown when another Orvell holds the data folder"),
        .message = platform::localized(
            "startupFailure.dataFolderInUse.message",
            "Another Orvell is using the data in {0} and cannot be reached. Quit it before starting Orvell "
            "again.",
            "Shown when another Orvell holds the data folder; {0} is the folder's path", folder.string()),
    };
}

} // namespace orvell
