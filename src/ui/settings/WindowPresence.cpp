#include "ui/settings/WindowPresence.h"

#include "core/lifecycle/AppScene.h"
#include "core/lifecycle/DockIcon.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <QTimer>

#include <chrono>

namespace orvell {

void WindowPresence::appeared(std::string_view flag) {
    platform::dependency<platform::SharedValuesKey>()->set(flag, true);
    DockIcon::show();
}

void WindowPresence::disappeared(std::string_view flag) {
    // Cleared first, so that the decision below never counts the window that just went.
    platform::dependency<platform::SharedValuesKey>()->set(flag, false);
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
