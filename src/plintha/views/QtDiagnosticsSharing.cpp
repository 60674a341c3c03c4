/*
 * Carries out the desktop steps of the diagnostics report through Qt: choosing where to save,
 * showing the folder, starting a mail and reminding the user. The dialogs run modally, so their
 * methods return only after the user has closed them. Mail goes out as a mailto: URL through the
 * injected URL opener, after a check that some program is registered for it.
 */
#include "plintha/views/QtDiagnosticsSharing.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/urls/URLExtensions.h"
#include "plintha/views/Opening.h"
#include "plintha/views/UrlOpener.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace plintha {

namespace {

// The length is passed along because a `string_view` need not end in a null character.
QString qString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// xdg-open starts even when nothing handles the scheme, so its success says nothing; the
// desktop's default for mailto: does.
bool hasMailProgram() {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    // A missing xdg-mime, a crash or more than 2 seconds without an end leaves the question open;
    // the answer is then yes, so that mail is still attempted.
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit) {
        return true;
    }
    // The output is a line naming the default handler; with none set, only white space is left to
    // trim away.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

std::filesystem::path QtDiagnosticsSharing::desktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

// The desktop's save dialogs have no line for a message, so only the title is shown.
std::optional<std::filesystem::path>
QtDiagnosticsSharing::chooseDestination(const std::filesystem::path& suggested, std::string_view title,
                                        std::string_view) {
    // The dialog opens in the suggested file's folder; its name is filled in separately below.
    QFileDialog dialog(nullptr, qString(title), QString::fromStdString(suggested.parent_path().string()),
                       "HTML (*.html)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by Qt when the user types a name without a suffix, so "report" becomes "report.html".
    dialog.setDefaultSuffix("html");
    dialog.selectFile(QString::fromStdString(suggested.filename().string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

void QtDiagnosticsSharing::revealInFileManager(const std::filesystem::path& file) {
    // Opens the folder that holds the file; the file itself is not selected in it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

bool QtDiagnosticsSharing::composeEmail(std::string_view recipient, std::string_view subject) {
    if (!hasMailProgram()) {
        return false;
    }
    // The subject is encoded on the way: "Crash report" is appended as "?subject=Crash%20report".
    // The result is the opener's own answer.
    return platform::dependency<UrlOpenerKey>()(addDictionaryAsQueryParameters(
        "mailto:" + std::string(recipient), {{"subject", std::string(subject)}}));
}

void QtDiagnosticsSharing::openFeedbackMail(std::string_view additionalMetadata) {
    Opening::openMail(additionalMetadata);
}

void QtDiagnosticsSharing::showReminder(std::string_view title, std::string_view message,
                                        std::string_view buttonTitle) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    // The message names a file the user chose; plain text keeps any markup in it inert.
    box.setTextFormat(Qt::PlainText);
    box.setText(qString(title) + "\n\n" + qString(message));
    box.addButton(qString(buttonTitle), QMessageBox::AcceptRole);
    // Blocks until the box is closed; which way it was closed makes no difference.
    box.exec();
}

} // namespace plintha
