#pragma once

#include <functional>

namespace orvell {

// Brings the Settings window forward on the tab that the shared value "selectedSettingsTab"
// names. Call it on the main queue.
struct SettingsWindowOpener {
    using ShowSettings = std::function<void()>;

    ShowSettings showSettings;

    // The window layer hands over its opener at start-up; until then the live value does nothing,
    // as there is no window to show.
    static void installWindowOpener(ShowSettings showSettings);
};

// Live: forwards to the installed opener. Test: reports "SettingsWindowOpener.showSettings".
struct SettingsWindowOpenerKey {
    using Value = SettingsWindowOpener;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
