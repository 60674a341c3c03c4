/*
 * Turns the tray menu's key strings into QShortcut objects owned by one window, each wired to its
 * matching action.
 */
#include "ui/shell/AppShortcuts.h"

#include "core/features/menubar/MenuBarMenuModel.h"

#include <QKeySequence>
#include <QShortcut>

#include <string_view>

namespace orvell {

void addAppShortcuts(QWidget& window, const AppShortcutActions& actions) {
    const auto add = [&window](std::string_view keys, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(
            QKeySequence(QString::fromUtf8(keys.data(), static_cast<qsizetype>(keys.size()))), &window);
        // The connection copies the action, so `actions` may go once the call returns, but
        // whatever its functions refer to must outlive the window.
        QObject::connect(shortcut, &QShortcut::activated, &window, action);
    };
    add(MenuBarShortcuts::toggleListening, actions.toggleListening);
    add(MenuBarShortcuts::showHistory, actions.showHistory);
    add(MenuBarShortcuts::showChannels, actions.showChannels);
    add(MenuBarShortcuts::showSettings, actions.showSettings);
    add(MenuBarShortcuts::quit, actions.quit);
}

} // namespace orvell
