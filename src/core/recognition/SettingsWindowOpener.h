#pragma once

#include <functional>

namespace orvell {

// Brings the Settings window forward on the tab that the shared value "selectedSettingsTab"
// names. Call it on the main queue.
struct SettingsWindowOpener {
    using ShowSettings = std::function<void()>;

    ShowSettings showSettings;
};

// Live: the application sets one over its windows at start-up; without it nothing opens, as there
// is no window to show. Test: reports "SettingsWindowOpener.showSettings".
struct SettingsWindowOpenerKey {
    using Value = SettingsWindowOpener;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
