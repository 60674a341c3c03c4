#pragma once

#include <QWidget>

#include <functional>

namespace orvell {

// What the tray menu's keys do, for the same keys in the application's windows.
struct AppShortcutActions {
    std::function<void()> toggleListening;
    std::function<void()> showHistory;
    std::function<void()> showChannels;
    std::function<void()> showSettings;
    std::function<void()> quit;
};

// Gives `window` the tray menu's keys (MenuBarShortcuts), so that they work wherever an Orvell
// window has the focus and not only in the open menu.
void addAppShortcuts(QWidget& window, const AppShortcutActions& actions);

} // namespace orvell
