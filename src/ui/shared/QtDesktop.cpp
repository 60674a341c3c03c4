/*
 * Wraps Qt's desktop services in plain function values and registers them as dependencies. The URL
 * and clipboard functions reach for Qt only when called, so the application object has to exist at
 * that moment.
 */
#include "ui/shared/QtDesktop.h"

#include "plintha/diagnosing/DiagnosticsSharing.h"
#include "ui/shared/QtDiagnosticsSharing.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace plintha {

UrlOpener QtDesktop::urlOpener() {
    return [](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    };
}

Pasteboard QtDesktop::pasteboard() {
    return [](const std::string& text) {
        // Names the ordinary clipboard explicitly; the separate mouse selection of X11 is left
        // alone.
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    };
}

void QtDesktop::configure(platform::DependencyValues& values) {
    values.set<UrlOpenerKey>(urlOpener());
    values.set<PasteboardKey>(pasteboard());
    values.set<DiagnosticsSharingKey>(qtDiagnosticsSharing());
}

} // namespace plintha
