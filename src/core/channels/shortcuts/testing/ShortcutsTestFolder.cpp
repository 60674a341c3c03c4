/*
 * Points two process-wide environment variables into a fresh directory for the life of one object,
 * and writes scripts and reads files there. The constructor saves the earlier values and the
 * destructor puts them back, so objects whose lives overlap must end in reverse order of creation.
 */
#include "core/channels/shortcuts/testing/ShortcutsTestFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvell {

ShortcutsTestFolder::ShortcutsTestFolder() {
    std::filesystem::create_directories(workflows());
    std::filesystem::create_directories(temporary());
    for (const auto& [variable, path] :
         {std::pair{"XDG_DATA_HOME", root() / "data"}, std::pair{"TMPDIR", temporary()}}) {
        const char* value = std::getenv(variable);
        // Copied before setenv, which may invalidate getenv's pointer. Unset is kept apart from
        // empty, so the destructor knows when to unset.
        previous_[variable] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        setenv(variable, path.c_str(), 1);
    }
}

ShortcutsTestFolder::~ShortcutsTestFolder() {
    for (const auto& [variable, value] : previous_) {
        if (value) {
            setenv(variable.c_str(), value->c_str(), 1);
        } else {
            unsetenv(variable.c_str());
        }
    }
}

std::filesystem::path ShortcutsTestFolder::workflows() const {
    return root() / "data" / "orvell" / "shortcuts";
}

std::filesystem::path ShortcutsTestFolder::temporary() const {
    return root() / "tmp";
}

void ShortcutsTestFolder::writeWorkflow(const std::string& name, const std::string& body) const {
    writeScript(workflows() / name, body);
}

void ShortcutsTestFolder::writeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    // The temporary stream is closed by now, so the script is complete before it becomes
    // executable.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::map<std::string, std::string> ShortcutsTestFolder::temporaryFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(temporary())) {
        std::ostringstream content;
        // For an empty file this sets only the stream's fail state; str() still gives "".
        content << std::ifstream(entry.path()).rdbuf();
        files[entry.path().filename().string()] = content.str();
    }
    return files;
}

} // namespace orvell
