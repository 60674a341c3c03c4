#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The user's registration of a program as the handler of a URL scheme: a desktop entry in
// "$XDG_DATA_HOME/applications" (else "~/.local/share/applications") that lists the scheme, the
// desktop's cache of those entries brought up to date, and the entry made the scheme's default.
// The entry's file is the state: a program is registered while the file says what it would write.
class URLSchemeRegistration {
public:
    // Where the program's Exec argument goes in the entry's text.
    static constexpr std::string_view execPlaceholder = "@ORVELL_DESKTOP_EXEC@";

    // `fileName` is a plain file name ending in ".desktop"; `entryTemplate` the entry's text with
    // the placeholder in its Exec line.
    URLSchemeRegistration(std::string fileName, std::string scheme, std::string entryTemplate);

    // "$XDG_DATA_HOME/applications" when that variable holds an absolute path, else
    // "$HOME/.local/share/applications".
    static std::filesystem::path folder();
    std::filesystem::path path() const;

    // The entry that starts `program`.
    std::string entryText(const std::filesystem::path& program) const;
    // The user's entry is the one that starts `program`.
    bool isRegistered(const std::filesystem::path& program) const;

    struct Result {
        bool updatedDatabase = false;
        bool madeDefault = false;
    };
    // Writes the entry (atomically, creating the folder), then runs update-desktop-database on the
    // folder and "xdg-mime default" for the scheme; a tool that is not installed or fails is
    // skipped, and the result says which ran. Throws std::filesystem::filesystem_error when the
    // entry cannot be written.
    Result registerProgram(const std::filesystem::path& program) const;

private:
    std::string fileName_;
    std::string scheme_;
    std::string entryTemplate_;
};

} // namespace platform
