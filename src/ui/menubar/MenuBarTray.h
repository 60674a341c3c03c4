#pragma once

#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/MenuBarLabelModel.h"
#include "core/features/menubar/MenuBarMenuModel.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/menubar/TrackMenuItem.h"
#include "ui/shared/ArtworkLoader.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <filesystem>
#include <optional>

namespace orvell {

// The application's tray icon and its menu, over the process's one store of the menu-bar feature.
// The icon shows the recognition state, its tooltip the status and a warning for failing
// channels; the menu is built again from the store's state whenever it changes. Creating it tells
// the feature that the menu appeared, which loads the recent listens and subscribes to the
// services; destroying it ends that. Main thread; the store must outlive it.
class MenuBarTray final : public QObject {
public:
    // Covers from the user's own music are read from `artworkFolder` (see ArtworkLoader).
    explicit MenuBarTray(platform::Store<MenuBarFeature>& store,
                         std::optional<std::filesystem::path> artworkFolder = std::nullopt,
                         QObject* parent = nullptr);
    ~MenuBarTray() override;

    // Puts the icon into the tray.
    void show();

    QSystemTrayIcon& trayIcon() { return trayIcon_; }
    QMenu& menu() { return menu_; }

    // Renders the current state at once instead of on the next turn of the event loop.
    void render();

private:
    void scheduleRender();
    void renderLabel();
    void renderMenu();
    void addItem(QMenu& menu, const MenuBarMenuEntry& entry);
    void run(const MenuBarCommand& command);

    platform::Store<MenuBarFeature>& store_;
    ArtworkLoader artwork_;
    QMenu menu_;
    QSystemTrayIcon trayIcon_;
    TrackMenuItem trackMenu_;
    QList<QPointer<QMenu>> trackMenus_;
    std::optional<MenuBarLabelModel> shownLabel_;
    bool renderScheduled_ = false;
    platform::StoreObservation observation_;
};

} // namespace orvell
