/*
 * Carries out the list and run commands and turns each failure into a message on err and an exit
 * status. runShortcutsCommand chooses by the number of arguments and their fixed words, and both
 * commands get the workflow folder through folderOrComplain. A run checks the name, the folder and
 * the entry in that order before it replaces the process.
 */
#include "apps/orvell-shortcuts/ShortcutsCommand.h"

#include "apps/orvell-shortcuts/WorkflowFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace orvell {

namespace {

constexpr const char* usageText = "usage: orvell-shortcuts list\n"
                                  "       orvell-shortcuts run NAME [--input-path PATH]\n";

// When the result is empty the message is already written, so callers only return their status.
std::optional<WorkflowFolder> folderOrComplain(std::ostream& err) {
    auto folder = WorkflowFolder::standard();
    if (!folder)
        err << "orvell-shortcuts: cannot find the workflow folder: neither XDG_DATA_HOME nor HOME is set\n";
    return folder;
}

int list(std::ostream& out, std::ostream& err) {
    const auto folder = folderOrComplain(err);
    if (!folder) return shortcutsExitStatus::cannotReadFolder;
    try {
        // The names are collected and sorted before the first is printed, so an error while
        // collecting them leaves out empty.
        auto names = folder->names();
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            out << name << '\n';
        return shortcutsExitStatus::success;
    } catch (const std::filesystem::filesystem_error& error) {
        err << "orvell-shortcuts: cannot read the workflow folder " << folder->path() << ": "
            << error.code().message() << '\n';
        return shortcutsExitStatus::cannotReadFolder;
    }
}

int run(const std::string& name, const std::optional<std::string>& inputPath, std::ostream& err) {
    // The refused name is not repeated: it may hold control characters.
    if (!WorkflowFolder::isPlainName(name)) {
        err << "orvell-shortcuts: refused workflow name: a workflow is a file directly in the workflow "
               "folder, so its name cannot be empty, \".\" or \"..\", nor contain \"/\" or control "
               "characters\n";
        return shortcutsExitStatus::refusedName;
    }
    const auto folder = folderOrComplain(err);
    if (!folder) return shortcutsExitStatus::cannotReadFolder;
    if (!folder->contains(name)) {
        // Tells an entry that exists but cannot be run from one that is not there, as the two end
        // with different statuses.
        if (folder->holdsEntry(name)) {
            err << "orvell-shortcuts: cannot run workflow '" << name << "': " << (folder->path() / name)
                << " is not an executable regular file\n";
            return shortcutsExitStatus::cannotRun;
        }
        err << "orvell-shortcuts: workflow '" << name << "' not found in " << folder->path() << '\n';
        return shortcutsExitStatus::notFound;
    }

    const auto program = (folder->path() / name).string();
    std::vector<std::string> arguments{name};
    if (inputPath) arguments.push_back(*inputPath);
    // These pointers lead into the strings in arguments, so that vector must not change from here
    // on. The first is the workflow's name, and execv needs the closing null.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A successful execv discards whatever is still buffered in this process.
    err.flush();
    execv(program.c_str(), argv.data());
    // Reached only if execv failed, since it does not return on success.
    err << "orvell-shortcuts: cannot run workflow '" << name << "': " << std::strerror(errno) << '\n';
    return shortcutsExitStatus::cannotRun;
}

} // namespace

int runShortcutsCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // The counts must match exactly, so a missing or extra argument ends in the usage text.
    if (arguments.size() == 1 && arguments[0] == "list") return list(out, err);
    if (arguments.size() == 2 && arguments[0] == "run") return run(arguments[1], std::nullopt, err);
    if (arguments.size() == 4 && arguments[0] == "run" && arguments[2] == "--input-path")
        return run(arguments[1], arguments[3], err);
    err << usageText;
    return shortcutsExitStatus::usage;
}

} // namespace orvell
