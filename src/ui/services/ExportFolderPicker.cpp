#include "ui/services/ExportFolderPicker.h"

#include "platform/l10n/Localized.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QString>

namespace orvell {

std::optional<std::filesystem::path> chooseExportFolder(QWidget* parent) {
    const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto proposed = QDir(documents).filePath("Orvell");
    // The dialog accepts only a folder that exists, so the folder it proposes is made for it, and
    // taken away again, while still empty, when the user picks another or none.
    const bool madeProposed = !QDir(proposed).exists() && QDir().mkpath(proposed);
    QFileDialog dialog(
        parent,
        QString::fromStdString(platform::localized(
            "exports.folderPanel.message", "Select a folder for Orvell exports",
            "Title of the dialog in which the user picks the folder for the Files channel's exports.")),
        proposed);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept,
                        QString::fromStdString(platform::localized(
                            "exports.folderPanel.prompt", "Select Folder",
                            "Button that confirms the chosen folder in the export folder dialog.")));
    const bool isChosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const auto chosen = isChosen ? dialog.selectedFiles().constFirst() : QString();
    if (madeProposed && QDir(chosen) != QDir(proposed)) QDir().rmdir(proposed);
    if (!isChosen) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

} // namespace orvell
