#include "plintha/views/UrlOpener.h"

#include "platform/dependencies/Unimplemented.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace plintha {

UrlOpener UrlOpenerKey::liveValue() {
    return [](const std::string& url) {
        // Strict mode keeps Qt from repairing a malformed URL; it becomes invalid and is not
        // opened.
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    };
}

UrlOpener UrlOpenerKey::testValue() {
    return platform::unimplemented<bool(const std::string&)>("UrlOpener.open", false);
}

} // namespace plintha
