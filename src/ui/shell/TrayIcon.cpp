/*
 * Builds the tray icon behind the TrayIcon interface and ties its menu to one shared flag in both
 * directions. The menu's opening and closing write the flag, and an observer pops the menu up at
 * the mouse cursor when the flag is set from elsewhere.
 */
#include "ui/shell/TrayIcon.h"

#include "core/features/menubar/MenuBarFeature.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Store.h"
#include "ui/menubar/MenuBarTray.h"

#include <QCursor>
#include <QMenu>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orvell {

namespace {

class MenuBarTrayIcon final : public TrayIcon {
public:
    explicit MenuBarTrayIcon(std::optional<std::filesystem::path> artworkFolder)
        : tray_(store_, std::move(artworkFolder)) {
        QObject::connect(&tray_.menu(), &QMenu::aboutToShow, [] {
            platform::dependency<platform::SharedValuesKey>()->set(isMenuBarMenuPresentedKey, true);
        });
        QObject::connect(&tray_.menu(), &QMenu::aboutToHide, [] {
            platform::dependency<platform::SharedValuesKey>()->set(isMenuBarMenuPresentedKey, false);
        });
        // Others ask for the menu by setting the flag (the Welcome window's "Open Menu").
        presented_ = platform::dependency<platform::SharedValuesKey>()->observe(
            std::string(isMenuBarMenuPresentedKey),
            [this](const std::optional<platform::SharedValue>& value) {
                // A missing value, or one that is not a bool, counts as false; false leaves an
                // open menu as it is.
                const bool wanted = value && std::get_if<bool>(&*value) && std::get<bool>(*value);
                if (wanted && !tray_.menu().isVisible()) tray_.menu().popup(QCursor::pos());
            });
        tray_.show();
    }

private:
    // Declared before tray_, which is built over it and is therefore destroyed before it.
    platform::Store<MenuBarFeature> store_{MenuBarFeature::State{}};
    MenuBarTray tray_;
    // The last member, hence destroyed first, ahead of the tray its callback uses.
    platform::DefaultsObservation presented_;
};

} // namespace

std::unique_ptr<TrayIcon> makeTrayIcon(std::optional<std::filesystem::path> artworkFolder) {
    return std::make_unique<MenuBarTrayIcon>(std::move(artworkFolder));
}

} // namespace orvell
