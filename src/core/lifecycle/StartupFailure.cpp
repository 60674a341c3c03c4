/*
 * Builds the title and message for each cause of a failed start or a forced stop. Each function
 * looks up localized text by key, with an English default, and fills in the path and, where it
 * takes one, the reason. The functions only return the value; showing it, retrying or exiting is
 * left to the caller, which can tell from canRetry whether to offer another attempt.
 */
#include "core/lifecycle/StartupFailure.h"

#include "platform/l10n/Localized.h"

namespace orvell {

// The arguments after the translator's note fill the placeholders in order: the file "/data/a.db"
// with the reason "disk full" reads "Orvell could not open /data/a.db: disk full". Swapping them
// would swap the two in every translation.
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

// Has a title of its own, since Orvell was already running when the damage was found and "cannot
// start" would be untrue.
StartupFailure StartupFailure::damaged(const std::filesystem::path& file, const std::string& reason) {
    return {
        .title = platform::localized("startupFailure.damaged.title", "Orvell has stopped",
                                     "Title of the dialog shown when the history database is found damaged"),
        .message = platform::localized(
            "startupFailure.damaged.message",
            "The history database {0} is damaged: {1}\n\nOrvell stopped so as not to write to it any "
            "further. The file was left as it is. Move it aside or restore a backup, then start Orvell "
            "again.",
            "Shown when the history database is found damaged while Orvell runs; {0} is the file's path, {1} "
            "what SQLite found",
            file.string(), reason),
    };
}

StartupFailure StartupFailure::databaseLocked(const std::filesystem::path& file) {
    // The title shares its key with cannotOpen(), so the default text and note must stay the same
    // in both, and a new translation changes both dialogs. This is the one cause that sets
    // canRetry, which its message relies on by telling the user to choose Retry.
    return {
        .title = platform::localized("startupFailure.cannotOpen.title", "Orvell cannot start",
                                     "Title of the dialog shown when a data file cannot be opened at launch"),
        .message = platform::localized(
            "startupFailure.databaseLocked.message",
            "Another program keeps {0} locked. Close that program, then choose Retry.",
            "Shown when another program holds the history database's lock at launch; {0} is the file's path",
            file.string()),
        .canRetry = true,
    };
}

// canRetry keeps its default of false here, in line with a message that asks the user to quit the
// other Orvell and start again.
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
