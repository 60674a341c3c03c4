#include "ui/shared/QtDiagnosticsSharing.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/Opening.h"
#include "plintha/desktop/UrlOpener.h"
#include "plintha/urls/URLExtensions.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <string>

namespace plintha {

namespace {

QString qString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// xdg-open starts even when nothing handles the scheme, so its success says nothing; the
// desktop's default for mailto: does.
bool hasMailProgram() {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit) {
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

// The desktop's save dialogs have no line for a message, so only the title is shown.
std::optional<std::filesystem::path> chooseDestination(const std::filesystem::path& suggested,
                                                       std::string_view title, std::string_view) {
    QFileDialog dialog(nullptr, qString(title), QString::fromStdString(suggested.parent_path().string()),
                       "HTML (*.html)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("html");
    dialog.selectFile(QString::fromStdString(suggested.filename().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

void showReminder(std::string_view title, std::string_view message, std::string_view buttonTitle) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    // The message names a file the user chose; plain text keeps any markup in it inert.
    box.setTextFormat(Qt::PlainText);
    box.setText(qString(title) + "\n\n" + qString(message));
    box.addButton(qString(buttonTitle), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

DiagnosticsSharing qtDiagnosticsSharing() {
    return {
        .desktopFolder =
            [] {
                return std::filesystem::path(
                    QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
            },
        .chooseDestination = &chooseDestination,
        .revealInFileManager =
            [](const std::filesystem::path& file) {
                QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
            },
        .composeEmail =
            [](std::string_view recipient, std::string_view subject) {
                return hasMailProgram() &&
                       platform::dependency<UrlOpenerKey>()(addDictionaryAsQueryParameters(
                           "mailto:" + std::string(recipient), {{"subject", std::string(subject)}}));
            },
        .openFeedbackMail =
            [](std::string_view additionalMetadata) { Opening::openMail(additionalMetadata); },
        .showReminder = &showReminder,
    };
}

} // namespace plintha
