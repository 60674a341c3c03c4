#include "ui/shell/TrayIcon.h"

#include "core/features/menubar/MenuBarFeature.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Store.h"
#include "ui/menubar/MenuBarTray.h"

#include <QMenu>

namespace orvell {

namespace {

class MenuBarTrayIcon final : public TrayIcon {
public:
    MenuBarTrayIcon() {
        QObject::connect(&tray_.menu(), &QMenu::aboutToShow, [] {
            platform::dependency<platform::SharedValuesKey>()->set(isMenuBarMenuPresentedKey, true);
        });
        QObject::connect(&tray_.menu(), &QMenu::aboutToHide, [] {
            platform::dependency<platform::SharedValuesKey>()->set(isMenuBarMenuPresentedKey, false);
        });
        tray_.show();
    }

private:
    platform::Store<MenuBarFeature> store_{MenuBarFeature::State{}};
    MenuBarTray tray_{store_};
};

} // namespace

std::unique_ptr<TrayIcon> makeTrayIcon() {
    return std::make_unique<MenuBarTrayIcon>();
}

} // namespace orvell
