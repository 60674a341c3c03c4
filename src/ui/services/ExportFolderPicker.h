#pragma once

#include <filesystem>
#include <optional>

class QWidget;

namespace orvell {

// The desktop's folder dialog for the Files channel's export folder, starting in the user's
// Documents/Orvell; for ExportsFolderAccess::requestFolderAccess. Nothing when the user cancels.
std::optional<std::filesystem::path> chooseExportFolder(QWidget* parent = nullptr);

} // namespace orvell
