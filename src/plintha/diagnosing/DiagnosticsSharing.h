#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace plintha {

// What the diagnostics report flow asks of the desktop: folders, the save dialog, the file
// manager and the mail program. Called on the main queue.
class DiagnosticsSharing {
public:
    virtual ~DiagnosticsSharing() = default;

    virtual std::filesystem::path desktopFolder() = 0;

    // Asks where to save the report, starting at `suggested`; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> chooseDestination(const std::filesystem::path& suggested,
                                                                   std::string_view title,
                                                                   std::string_view message) = 0;

    // Shows the folder that holds `file`.
    virtual void revealInFileManager(const std::filesystem::path& file) = 0;

    // Starts a new mail in the user's mail program; false when there is no mail program.
    virtual bool composeEmail(std::string_view recipient, std::string_view subject) = 0;

    // Starts a feedback mail to the maker (Opening::openMail).
    virtual void openFeedbackMail(std::string_view additionalMetadata) = 0;

    // A modal notice with a single button.
    virtual void showReminder(std::string_view title, std::string_view message,
                              std::string_view buttonTitle) = 0;
};

} // namespace plintha
