#include "ui/services/ExportFolderPicker.h"

#include "platform/l10n/Localized.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QString>

namespace orvell {

std::optional<std::filesystem::path> chooseExportFolder(QWidget* parent) {
    const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(
        parent,
        QString::fromStdString(platform::localized(
            "exports.folderPanel.message", "Select a folder for Orvell exports",
            "Title of the dialog in which the user picks the folder for the Files channel's exports.")),
        QDir(documents).filePath("Orvell"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept,
                        QString::fromStdString(platform::localized(
                            "exports.folderPanel.prompt", "Select Folder",
                            "Button that confirms the chosen folder in the export folder dialog.")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace orvell
