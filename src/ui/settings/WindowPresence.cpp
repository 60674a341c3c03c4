#include "ui/settings/WindowPresence.h"

#include "core/lifecycle/AppScene.h"
#include "core/lifecycle/DockIcon.h"
#include "platform/dependencies/DependencyValues.h"

#include <QTimer>

#include <chrono>

namespace orvell {

void WindowPresence::appeared() {
    DockIcon::show();
}

void WindowPresence::disappeared() {
    // Read now: the timer runs outside any dependency scope of the caller.
    const auto windows = platform::dependency<AppWindowsClientKey>();
    QTimer::singleShot(std::chrono::milliseconds(100), [windows] {
        if (windows.anyAppWindowVisible()) {
            DockIcon::show();
        } else {
            DockIcon::hide();
        }
    });
}

} // namespace orvell
