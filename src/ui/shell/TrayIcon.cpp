#include "ui/shell/TrayIcon.h"

#include "platform/defaults/SharedValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "ui/shell/AppImages.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

namespace orvell {

namespace {

class MinimalTrayIcon final : public TrayIcon {
public:
    explicit MinimalTrayIcon(TrayActions actions) : actions_(std::move(actions)) {
        const auto quitTitle =
            platform::localized("app.menu.quit %@", "Quit {}",
                                "Tray menu item that ends the application; the argument is "
                                "the application's name.",
                                plintha::AppDetails::name());
        QObject::connect(menu_.addAction(QString::fromStdString(quitTitle)), &QAction::triggered,
                         [this] { actions_.quit(); });
        QObject::connect(&menu_, &QMenu::aboutToShow,
                         [] { platform::SharedValues::shared().set(isMenuBarMenuPresentedKey, true); });
        QObject::connect(&menu_, &QMenu::aboutToHide,
                         [] { platform::SharedValues::shared().set(isMenuBarMenuPresentedKey, false); });
        icon_.setIcon(AppImages::menubarIconOff());
        icon_.setToolTip(QString::fromStdString(plintha::AppDetails::name()));
        icon_.setContextMenu(&menu_);
        icon_.show();
    }

private:
    TrayActions actions_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace

std::unique_ptr<TrayIcon> makeTrayIcon(TrayActions actions) {
    return std::make_unique<MinimalTrayIcon>(std::move(actions));
}

} // namespace orvell
