#pragma once

#include "plintha/diagnosing/DiagnosticsSharing.h"

namespace plintha {

// The desktop side of the diagnostics report flow: the Desktop folder, Qt's save dialog, the file
// manager, mailto: URLs through the desktop's handler, and a message box.
class QtDiagnosticsSharing final : public DiagnosticsSharing {
public:
    std::filesystem::path desktopFolder() override;
    std::optional<std::filesystem::path> chooseDestination(const std::filesystem::path& suggested,
                                                           std::string_view title,
                                                           std::string_view message) override;
    void revealInFileManager(const std::filesystem::path& file) override;
    bool composeEmail(std::string_view recipient, std::string_view subject) override;
    void openFeedbackMail(std::string_view additionalMetadata) override;
    void showReminder(std::string_view title, std::string_view message,
                      std::string_view buttonTitle) override;
};

} // namespace plintha
