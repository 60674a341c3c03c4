#pragma once

#include "platform/testing/TemporaryDirectory.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvell {

// A test's own data, temporary and workflow folders: XDG_DATA_HOME and TMPDIR point into a
// fresh directory while it lives, so the tool finds the workflows written here and the runner
// leaves its input files here.
class ShortcutsTestFolder {
public:
    ShortcutsTestFolder();
    ~ShortcutsTestFolder();

    ShortcutsTestFolder(const ShortcutsTestFolder&) = delete;
    ShortcutsTestFolder& operator=(const ShortcutsTestFolder&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path workflows() const;
    std::filesystem::path temporary() const;

    // An executable shell script named `name` in the workflow folder.
    void writeWorkflow(const std::string& name, const std::string& body) const;
    // An executable shell script anywhere.
    static void writeScript(const std::filesystem::path& path, const std::string& body);

    // The files of the temporary folder, by name.
    std::map<std::string, std::string> temporaryFiles() const;

private:
    platform::TemporaryDirectory root_{"orvell-shortcuts"};
    std::map<std::string, std::optional<std::string>> previous_;
};

} // namespace orvell
