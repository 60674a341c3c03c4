#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// A program's entry in the desktop's XDG autostart folder ("$XDG_CONFIG_HOME/autostart", else
// "~/.config/autostart"): while its file is there and not hidden, the session starts the program
// at login. The file is the only state, so the entry reads back whatever the user or another
// tool did to it.
class AutostartEntry {
public:
    // `fileName` is a plain file name ending in ".desktop"; `command` the program and its
    // arguments, each kept as one argument however it is spelled.
    AutostartEntry(std::string fileName, std::string name, std::vector<std::string> command);

    // "$XDG_CONFIG_HOME/autostart" when that variable holds an absolute path, else
    // "$HOME/.config/autostart".
    static std::filesystem::path folder();

    std::filesystem::path path() const;
    // The file exists and does not say "Hidden=true" (the way a user turns an entry off).
    bool isEnabled() const;
    // Writes the file (atomically, creating the folder) or removes it. Throws
    // std::filesystem::filesystem_error when the folder cannot be written.
    void setEnabled(bool isEnabled) const;

    // The Exec value: each argument quoted where the desktop entry rules need it.
    std::string execLine() const;

private:
    std::string fileName_;
    std::string name_;
    std::vector<std::string> command_;
};

} // namespace platform
