#pragma once

#include <filesystem>
#include <string>

namespace orvell {

// Why the program cannot start, as the user is told before it exits with a failure status.
struct StartupFailure {
    std::string title;
    std::string message;

    // A file of the data folder (the history database, the folder's lock) that cannot be used;
    // the file is left as it is.
    static StartupFailure cannotOpen(const std::filesystem::path& file, const std::string& reason);
    // Another program holds the data folder but cannot be reached to take this launch over.
    static StartupFailure dataFolderInUse(const std::filesystem::path& folder);

    // Both, for the error output.
    std::string text() const { return title + ": " + message; }
};

} // namespace orvell
