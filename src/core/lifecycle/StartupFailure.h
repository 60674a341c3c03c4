#pragma once

#include <filesystem>
#include <string>

namespace orvell {

// Why the program cannot start or go on, as the user is told before it exits with a failure
// status.
struct StartupFailure {
    std::string title;
    std::string message;
    // Trying again may succeed once the user has dealt with the cause.
    bool canRetry = false;

    // A file of the data folder (the history database, the folder's lock) that cannot be used;
    // the file is left as it is.
    static StartupFailure cannotOpen(const std::filesystem::path& file, const std::string& reason);
    // The history database turned out to be damaged while the program ran (an access or the
    // check after launch found a damaged page); the file is left as it is.
    static StartupFailure damaged(const std::filesystem::path& file, const std::string& reason);
    // Another program keeps the history database locked; trying again once it lets go works.
    static StartupFailure databaseLocked(const std::filesystem::path& file);
    // Another program holds the data folder but cannot be reached to take this launch over.
    static StartupFailure dataFolderInUse(const std::filesystem::path& folder);

    // Both, for the error output.
    std::string text() const { return title + ": " + message; }
};

} // namespace orvell
