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

    // Selects `file` in a file manager window; false when no file manager took the request.
    std::function<bool(const std::filesystem::path& file)> showInFileManager;

    // Opens `folder` with the desktop's handler for folders; false when none took it.
    std::function<bool(const std::filesystem::path& folder)> openFolder;

    // Starts a new mail with `attachment` attached in the user's mail program; false when no mail
    // program could be started.
    std::function<bool(std::string_view recipient, std::string_view subject,
                       const std::filesystem::path& attachment)>
        composeEmail;

    // Opens a mailto: URL with the desktop's handler; false when none took it.
    std::function<bool(const std::string& url)> openMailUrl;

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
