/*
 * Restores a window's stored geometry during construction, then watches the window through an
 * event filter and writes the geometry back under the same defaults key. A size set before
 * construction gives way to a stored frame. Hiding, closing and quitting all save through store().
 */
#include "ui/shared/WindowFrameAutosave.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace orvell {

WindowFrameAutosave::WindowFrameAutosave(QWidget& window, std::string autosaveName)
    : QObject(&window), window_(window), key_(key(autosaveName)) {
    if (const auto frame = platform::dependency<platform::UserDefaultsKey>()->dataValue(key_)) {
        window_.restoreGeometry(
            QByteArray(reinterpret_cast<const char*>(frame->data()), static_cast<qsizetype>(frame->size())));
    }
    window_.installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // A window hidden after being shown has already stored its frame on the Hide event.
        if (window_.isVisible()) store();
    });
}

std::string WindowFrameAutosave::key(std::string_view autosaveName) {
    return "windowFrame " + std::string(autosaveName);
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) store();
    // False passes the event on, so the window still hides or closes.
    return false;
}

void WindowFrameAutosave::store() {
    const auto frame = window_.saveGeometry();
    platform::dependency<platform::UserDefaultsKey>()->set(
        key_, platform::DefaultsData(frame.begin(), frame.end()));
}

} // namespace orvell
