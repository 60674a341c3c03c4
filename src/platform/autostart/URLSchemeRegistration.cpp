/*
 * Makes a program the user's handler for a URL scheme. The entry's text comes from a template in
 * which the program's escaped path replaces a placeholder, and the same text serves both to write
 * the file and to recognise it later. Registering puts the file in place first and then runs two
 * desktop tools on it. Their failure shows in the result and leaves the file as written.
 */
#include "platform/autostart/URLSchemeRegistration.h"

#include "platform/autostart/DesktopExecArgument.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; the tools are started with the caller's
// environment through it.
extern char** environ;

namespace platform {

namespace {

// Runs a tool found on PATH with its output dropped; true when it ran and succeeded.
bool runTool(const std::vector<std::string>& arguments) {
    // posix_spawnp takes a null-terminated array of mutable pointers. They point into `arguments`,
    // which outlives the call.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // No shell is involved, so a folder with blanks in its name stays one argument. A missing tool
    // shows as an error here or as exit status 127 of the child; both end in false.
    const int failed = posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    // Waiting makes the tools run one after the other and reaps the child. A signal that
    // interrupts the wait only starts it again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

URLSchemeRegistration::URLSchemeRegistration(std::string fileName, std::string scheme,
                                             std::string entryTemplate)
    : fileName_(std::move(fileName)), scheme_(std::move(scheme)), entryTemplate_(std::move(entryTemplate)) {
    if (fileName_.find('/') != std::string::npos || fileName_.starts_with('.') ||
        !fileName_.ends_with(".desktop")) {
        throw std::invalid_argument("Not a desktop file name: " + fileName_);
    }
    // entryText() relies on this check: replace() would throw std::out_of_range if the placeholder
    // were not found.
    if (entryTemplate_.find(execPlaceholder) == std::string::npos)
        throw std::invalid_argument("The desktop entry has no place for the program");
}

std::filesystem::path URLSchemeRegistration::folder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && std::filesystem::path(data).is_absolute())
        return std::filesystem::path(data) / "applications";
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, since it would give a path relative to the working directory.
    if (!home || !*home) throw std::runtime_error("No home folder for the desktop entry");
    return std::filesystem::path(home) / ".local" / "share" / "applications";
}

std::filesystem::path URLSchemeRegistration::path() const {
    return folder() / fileName_;
}

std::string URLSchemeRegistration::entryText(const std::filesystem::path& program) const {
    auto text = entryTemplate_;
    // Only the program's path is escaped, so a "%u" in the template stays a field code while
    // "/opt/100% sure/orvell" becomes "/opt/100%% sure/orvell" in quotes.
    text.replace(text.find(execPlaceholder), execPlaceholder.size(), desktopExecArgument(program.string()));
    return text;
}

bool URLSchemeRegistration::isRegistered(const std::filesystem::path& program) const {
    std::ifstream file(path());
    if (!file) return false;
    const std::string stored{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Compared byte for byte, so a moved program, a changed template or an edit by hand all count
    // as not registered.
    return stored == entryText(program);
}

URLSchemeRegistration::Result
URLSchemeRegistration::registerProgram(const std::filesystem::path& program) const {
    const auto target = path();
    std::filesystem::create_directories(target.parent_path());
    const auto temporary = target.parent_path() / ("." + fileName_ + ".tmp");
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << entryText(program);
        file.flush();
        if (!file) {
            throw std::filesystem::filesystem_error("Cannot write the desktop entry", temporary,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    std::filesystem::rename(temporary, target);
    // Braced initialisers are evaluated from left to right, so the database is refreshed before
    // the default is set.
    return {.updatedDatabase = runTool({"update-desktop-database", target.parent_path().string()}),
            .madeDefault = runTool({"xdg-mime", "default", fileName_, "x-scheme-handler/" + scheme_})};
}

} // namespace platform
