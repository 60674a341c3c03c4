/*
 * Turns a program's start at login on and off by writing or removing one desktop file. The
 * constructor settles which names and commands are valid, and later calls work out the path afresh
 * from the environment. Writing goes through a temporary file that is renamed over the target.
 */
#include "platform/autostart/AutostartEntry.h"

#include "platform/autostart/DesktopExecArgument.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

// Keys of a desktop entry are single lines.
std::string singleLine(std::string text) {
    // Without this, a name such as "A\nHidden=true" would add a key of its own to the entry and
    // turn it off; here it becomes "A Hidden=true".
    for (auto& character : text) {
        if (character == '\n' || character == '\r') character = ' ';
    }
    return text;
}

} // namespace

AutostartEntry::AutostartEntry(std::string fileName, std::string name, std::vector<std::string> command)
    : fileName_(std::move(fileName)), name_(std::move(name)), command_(std::move(command)) {
    // Refusing a slash keeps the path inside folder(), which setEnabled() writes to and deletes
    // from.
    if (fileName_.find('/') != std::string::npos || fileName_.starts_with('.') ||
        !fileName_.ends_with(".desktop")) {
        throw std::invalid_argument("Not a desktop file name: " + fileName_);
    }
    if (command_.empty()) throw std::invalid_argument("An autostart entry needs a program");
}

std::filesystem::path AutostartEntry::folder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config && std::filesystem::path(config).is_absolute()) {
        return std::filesystem::path(config) / "autostart";
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("No home folder for the autostart entry");
    return std::filesystem::path(home) / ".config" / "autostart";
}

std::filesystem::path AutostartEntry::path() const {
    return folder() / fileName_;
}

bool AutostartEntry::isEnabled() const {
    std::ifstream file(path());
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        if (line == "Hidden=true") return false;
    }
    return true;
}

std::string AutostartEntry::execLine() const {
    return desktopExecLine(command_);
}

void AutostartEntry::setEnabled(bool isEnabled) const {
    const auto target = path();
    if (!isEnabled) {
        std::filesystem::remove(target);
        return;
    }
    std::filesystem::create_directories(target.parent_path());
    // It lies beside the target so that the rename stays within one file system. "a.desktop" is
    // written as ".a.desktop.tmp", a name that does not end in ".desktop".
    const auto temporary = target.parent_path() / ("." + fileName_ + ".tmp");
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "[Desktop Entry]\n"
             << "Type=Application\n"
             << "Name=" << singleLine(name_) << "\n"
             << "Exec=" << execLine() << "\n"
             << "NoDisplay=true\n"
             << "X-GNOME-Autostart-enabled=true\n";
        // Flushed here because the stream's destructor would swallow a late write error. The block
        // closes the file before the rename.
        file.flush();
        if (!file) {
            throw std::filesystem::filesystem_error("Cannot write the autostart entry", temporary,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    std::filesystem::rename(temporary, target);
}

} // namespace platform
