#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace plintha {

// What the diagnostics report flow asks of the desktop: folders, the save dialog, the file
// manager and the mail program. Called on the main queue.
struct DiagnosticsSharing {
    std::function<std::filesystem::path()> desktopFolder;

    // Asks where to save the report, starting at `suggested`; nullopt when the user cancels.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested,
                                                       std::string_view title, std::string_view message)>
        chooseDestination;

    // Shows the folder that holds `file`.
    std::function<void(const std::filesystem::path& file)> revealInFileManager;

    // Starts a new mail in the user's mail program; false when there is no mail program.
    std::function<bool(std::string_view recipient, std::string_view subject)> composeEmail;

    // Starts a feedback mail to the maker (Opening::openMail).
    std::function<void(std::string_view additionalMetadata)> openFeedbackMail;

    // A modal notice with a single button.
    std::function<void(std::string_view title, std::string_view message, std::string_view buttonTitle)>
        showReminder;
};

// Live: set by the program at start-up (Qt's dialogs and desktop services); until then every
// operation reports that it has no live value. Test: every operation reports
// "DiagnosticsSharing.<operation>" and throws.
struct DiagnosticsSharingKey {
    using Value = DiagnosticsSharing;
    static Value liveValue();
    static Value testValue();
};

} // namespace plintha
