#pragma once

#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/settings/PermissionsClient.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>

namespace orvell {

// What "Let's go!" of the Welcome window does once the window has closed: marks the Welcome
// window seen, so it no longer opens at launch; opens the History window, made on the spot when
// it never appeared in this process; and, while a permission is missing, opens the Settings
// window on its Permissions tab. Main queue.
struct WelcomeFinish {
    std::shared_ptr<platform::UserDefaults> defaults;
    HistoryWindowOpenerClient history;
    SettingsWindowOpener settings;
    PermissionsClient permissions;

    // From the dependency values.
    WelcomeFinish();

    void operator()() const;
};

} // namespace orvell
