#include "ui/shared/QtDiagnosticsSharing.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/Opening.h"
#include "plintha/desktop/UrlOpener.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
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

constexpr int fileManagerTimeoutMs = 5000;
// xdg-email returns at once for a mail program that is already running, and runs a new one until
// it quits: a program still running after this long was started and is left to run.
constexpr int xdgEmailStartMs = 5000;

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
        .showInFileManager = [](const std::filesystem::path& file) { return showItemInFileManager(file); },
        .openFolder =
            [](const std::filesystem::path& folder) {
                return QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(folder.string())));
            },
        .composeEmail = &composeEmailWithXdgEmail,
        .openMailUrl =
            [](const std::string& url) {
                return hasMailProgram() && platform::dependency<UrlOpenerKey>()(url);
            },
        .openFeedbackMail =
            [](std::string_view additionalMetadata) { Opening::openMail(additionalMetadata); },
        .showReminder = &showReminder,
    };
}

bool showItemInFileManager(const std::filesystem::path& file, const QDBusConnection& bus) {
    auto call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string()))
                            .toString(QUrl::FullyEncoded)}
         << QString();
    return bus.call(call, QDBus::Block, fileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool composeEmailWithXdgEmail(std::string_view recipient, std::string_view subject,
                              const std::filesystem::path& attachment) {
    auto process = std::make_unique<QProcess>();
    process->setProgram("xdg-email");
    // Arguments, not a command line: the texts reach xdg-email as they are, never a shell.
    process->setArguments({"--subject", qString(subject), "--attach",
                           QString::fromStdString(attachment.string()), qString(recipient)});
    process->start();
    if (!process->waitForStarted(xdgEmailStartMs)) return false;
    if (process->waitForFinished(xdgEmailStartMs)) {
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    auto* running = process.release();
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    return true;
}

} // namespace plintha
