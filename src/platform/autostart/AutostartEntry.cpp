#include "platform/autostart/AutostartEntry.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

// Reserved characters of the Exec key make an argument need double quotes, inside which '"',
// '`', '$' and '\' are escaped with a backslash; as the value is a string, each backslash is then
// written twice. A '%' starts a field code anywhere in the line, quoted or not, so a literal one is
// written twice.
std::string quoted(const std::string& argument) {
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") != std::string::npos;
    if (!needsQuotes) return argument;
    std::string text = "\"";
    for (const char character : argument) {
        if (character == '"' || character == '`' || character == '$') {
            text += "\\\\";
        } else if (character == '\\') {
            text += "\\\\\\";
        } else if (character == '\n') {
            text += "\\n";
            continue;
        } else if (character == '%') {
            text += '%';
        }
        text += character;
    }
    return text + "\"";
}

// Keys of a desktop entry are single lines.
std::string singleLine(std::string text) {
    for (auto& character : text) {
        if (character == '\n' || character == '\r') character = ' ';
    }
    return text;
}

} // namespace

AutostartEntry::AutostartEntry(std::string fileName, std::string name, std::vector<std::string> command)
    : fileName_(std::move(fileName)), name_(std::move(name)), command_(std::move(command)) {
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
    std::string line;
    for (const auto& argument : command_) {
        if (!line.empty()) line += ' ';
        line += quoted(argument);
    }
    return line;
}

void AutostartEntry::setEnabled(bool isEnabled) const {
    const auto target = path();
    if (!isEnabled) {
        std::filesystem::remove(target);
        return;
    }
    std::filesystem::create_directories(target.parent_path());
    const auto temporary = target.parent_path() / ("." + fileName_ + ".tmp");
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "[Desktop Entry]\n"
             << "Type=Application\n"
             << "Name=" << singleLine(name_) << "\n"
             << "Exec=" << execLine() << "\n"
             << "NoDisplay=true\n"
             << "X-GNOME-Autostart-enabled=true\n";
        file.flush();
        if (!file) {
            throw std::filesystem::filesystem_error("Cannot write the autostart entry", temporary,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    std::filesystem::rename(temporary, target);
}

} // namespace platform
