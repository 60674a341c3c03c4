/*
 * Finds the user's workflow folder and decides which of its entries count as workflows. names()
 * passes a directory listing through isPlainName() and contains(). The two lookups join the name
 * to the folder as it stands, so callers must check it with isPlainName() first: joining an
 * absolute path would replace the folder, and ".." would lead out of it.
 */
#include "apps/orvell-shortcuts/WorkflowFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace orvell {

std::optional<WorkflowFolder> WorkflowFolder::standard() {
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME");
        dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        return WorkflowFolder(std::filesystem::path(dataHome) / "orvell" / "shortcuts");
    }
    // An empty HOME counts as unset, since it would give a path relative to the current directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return WorkflowFolder(std::filesystem::path(home) / ".local" / "share" / "orvell" / "shortcuts");
    }
    return std::nullopt;
}

bool WorkflowFolder::isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        // Where char is signed, bytes from 0x80 up would be negative and would wrongly count as
        // below 0x20.
        const auto byte = static_cast<unsigned char>(name[index]);
        if (byte == '/' || byte < 0x20 || byte == 0x7f) return false;
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (byte == 0xc2 && index + 1 < name.size()) {
            // So C2 85 is refused, while C2 A0, the no-break space, passes.
            const auto next = static_cast<unsigned char>(name[index + 1]);
            if (next >= 0x80 && next <= 0x9f) return false;
        }
    }
    return true;
}

std::vector<std::string> WorkflowFolder::names() const {
    std::vector<std::string> found;
    if (!std::filesystem::exists(path_)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        const auto name = entry.path().filename().string();
        if (isPlainName(name) && contains(name)) found.push_back(name);
    }
    return found;
}

bool WorkflowFolder::contains(const std::string& name) const {
    const auto file = path_ / name;
    struct stat status {};
    // lstat describes a link itself and not its target, so S_ISREG is false for a link even when
    // it points to an executable file.
    return lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(file.c_str(), X_OK) == 0;
}

bool WorkflowFolder::holdsEntry(const std::string& name) const {
    struct stat status {};
    // A link whose target is gone still counts as an entry here.
    return lstat((path_ / name).c_str(), &status) == 0;
}

} // namespace orvell
