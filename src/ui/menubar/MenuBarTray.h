#pragma once

#include "core/channels/ChannelConfigurationState.h"
#include "core/channels/ChannelRegistry.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/MenuBarLabelModel.h"
#include "core/features/menubar/MenuBarMenuModel.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "core/features/menubar/TollvaneControllerClient.h"
#include "core/features/menubar/TrackActionRunner.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "plintha/errortracking/ErrorHandler.h"
#include "ui/menubar/ArtworkLoader.h"
#include "ui/menubar/TrackMenuItem.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <vector>

namespace orvell {

// The application's tray icon and its menu, over the process's one store of the menu-bar feature.
// The icon shows the recognition state, its tooltip the status and a warning for failing
// channels; the menu is rebuilt from the store and the services whenever one of them changes and
// each time it is about to show. Creating it loads the recent listens and starts their refresh
// triggers. The services are reached through the clients of the dependency values in force at
// creation. Main thread; the store must outlive it.
class MenuBarTray final : public QObject {
public:
    explicit MenuBarTray(platform::Store<MenuBarFeature>& store,
                         std::shared_ptr<plintha::ErrorHandler> errorHandler = nullptr,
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
    void run(const MenuBarCommand& command);

    platform::Store<MenuBarFeature>& store_;
    MusicRecognitionServiceClient musicRecognition_;
    ChannelHealthServiceClient channelHealth_;
    TollvaneControllerClient tollvane_;
    GlobalShortcutClient globalShortcuts_;
    ChannelRegistry channelRegistry_;
    std::shared_ptr<ChannelConfigurationState> configurationState_;
    TrackActionRunner runner_;
    ArtworkLoader artwork_;
    QMenu menu_;
    QSystemTrayIcon trayIcon_;
    TrackMenuItem trackMenu_;
    QList<QPointer<QMenu>> trackMenus_;
    std::optional<MenuBarLabelModel> shownLabel_;
    bool renderScheduled_ = false;
    std::vector<platform::StoreObservation> observations_;
};

} // namespace orvell
