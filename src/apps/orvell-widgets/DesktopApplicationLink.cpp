/*
 * Fills an ApplicationLink::Ways with functions that each take one step towards opening a link,
 * and leaves it to ApplicationLink when to call them. They capture nothing and keep no state
 * between calls. A QApplication must exist by the time they run, because the program's folder and
 * the message box depend on it.
 */
#include "apps/orvell-widgets/DesktopApplicationLink.h"

#include "ui/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace orvell {

namespace {

// xdg-mime reads a few files; a desktop that takes longer than this has no usable answer.
constexpr int queryTimeoutMilliseconds = 3000;

std::optional<std::string> registeredOrvellHandler() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/orvell")});
    // This is also false when xdg-mime could not be started, so a missing tool ends here too. The
    // caller is blocked while it waits.
    if (!query.waitForFinished(queryTimeoutMilliseconds)) {
        query.kill();
        // Lets the killed process end before query is destroyed.
        query.waitForFinished();
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return std::nullopt;
    const auto handler = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (handler.isEmpty()) return std::nullopt;
    return handler.toStdString();
}

} // namespace

ApplicationLink::Ways desktopApplicationLinkWays() {
    return {
        .handToRunningApplication =
            [](const std::string& link) { return SingleInstance().forwardToRunningInstance({link}); },
        .startInstalledApplication =
            [](const std::string& link) {
                const QFileInfo program(QCoreApplication::applicationDirPath() + QStringLiteral("/orvell"));
                if (!program.isFile() || !program.isExecutable()) return false;
                // True means only that the program was started, not that it opened the link. The
                // link is passed as one argument without a shell, so its "?" and "&" need no
                // quoting.
                return QProcess::startDetached(program.absoluteFilePath(), {QString::fromStdString(link)});
            },
        .registeredHandler = registeredOrvellHandler,
        .openWithDesktop =
            [](const std::string& link) {
                return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(link)});
            },
        .tellUser =
            [](const std::string& title, const std::string& message) {
                // Not over the widget, which stays below other windows.
                auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                            QString::fromStdString(message), QMessageBox::Ok);
                // The box has no parent that would delete it, so it has to delete itself once
                // closed.
                box->setAttribute(Qt::WA_DeleteOnClose);
                // open() returns at once, where exec() would hold up the caller until the user
                // answers.
                box->open();
            },
    };
}

} // namespace orvell
