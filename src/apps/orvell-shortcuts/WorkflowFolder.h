#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The user's workflows: the executable regular files directly in one folder, each named by its
// file name. Nothing outside the folder is ever reached through a name.
class WorkflowFolder {
public:
    explicit WorkflowFolder(std::filesystem::path path) : path_(std::move(path)) {}

    // $XDG_DATA_HOME/orvell/shortcuts, else ~/.local/share/orvell/shortcuts; nothing when neither
    // variable is set.
    static std::optional<WorkflowFolder> standard();

    // Whether `name` can only mean a file directly in the folder: not empty, not "." or "..", no
    // "/" and no control characters.
    static bool isPlainName(std::string_view name);

    const std::filesystem::path& path() const { return path_; }

    // The names of the workflows, in no particular order; none while the folder does not exist.
    // Throws std::filesystem::filesystem_error when the folder cannot be read.
    std::vector<std::string> names() const;

    // Whether the folder holds a workflow of that plain name, i.e. an executable regular file (a
    // symbolic link does not count).
    bool contains(const std::string& name) const;
    // Whether the folder holds anything under that plain name, executable or not.
    bool holdsEntry(const std::string& name) const;

private:
    std::filesystem::path path_;
};

} // namespace orvell
