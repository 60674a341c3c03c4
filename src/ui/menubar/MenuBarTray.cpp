#include "ui/menubar/MenuBarTray.h"

#include "core/channels/ChannelTrackActionProvider.h"
#include "core/features/menubar/NotificationServiceClient.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/errortracking/SentryReporter.h"
#include "ui/menubar/MenuBarIcon.h"
#include "ui/menubar/MenuText.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QTimer>

#include <variant>

namespace orvell {

namespace {

constexpr const char* recognizeNowShortcutName = "recognizeNow";

std::string lbCompatibleDisplayName() {
    return platform::dependency<platform::UserDefaultsKey>()
        ->stringValue("lbCompatible1DisplayName")
        .value_or("");
}

} // namespace

MenuBarTray::MenuBarTray(platform::Store<MenuBarFeature>& store,
                         std::shared_ptr<plintha::ErrorHandler> errorHandler, QObject* parent)
    : QObject(parent), store_(store),
      musicRecognition_(platform::dependency<MusicRecognitionServiceClientKey>()),
      channelHealth_(platform::dependency<ChannelHealthServiceClientKey>()),
      tollvane_(platform::dependency<TollvaneControllerClientKey>()),
      globalShortcuts_(platform::dependency<GlobalShortcutClientKey>()),
      channelRegistry_(platform::dependency<ChannelRegistryKey>()),
      configurationState_(platform::dependency<ChannelConfigurationStateKey>()),
      runner_(platform::dependency<NotificationServiceClientKey>(),
              errorHandler ? std::move(errorHandler) : std::make_shared<plintha::SentryReporter>()),
      trackMenu_(store, runner_, artwork_) {
    trayIcon_.setContextMenu(&menu_);
    connect(&menu_, &QMenu::aboutToShow, this, [this] { renderMenu(); });
    // Hosts that hand a plain click to the application get the menu too.
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });

    const auto changed = [this] { scheduleRender(); };
    observations_.push_back(store_.observe(changed));
    observations_.push_back(musicRecognition_.observe(changed));
    observations_.push_back(channelHealth_.observe(changed));
    observations_.push_back(tollvane_.observe(changed));
    observations_.push_back(configurationState_->observe(changed));

    render();
    store_.send(MenuBarFeature::LoadRecentTracks{});
    store_.send(MenuBarFeature::StartRefreshTriggers{});
}

MenuBarTray::~MenuBarTray() {
    store_.send(MenuBarFeature::StopRefreshTriggers{});
}

void MenuBarTray::show() {
    trayIcon_.show();
}

void MenuBarTray::scheduleRender() {
    // Changes come in bursts, and may come while an item of the menu is being chosen: the menu is
    // rebuilt once, after the current event.
    if (renderScheduled_) return;
    renderScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        if (renderScheduled_) render();
    });
}

void MenuBarTray::render() {
    renderScheduled_ = false;
    renderLabel();
    renderMenu();
}

void MenuBarTray::renderLabel() {
    const auto label = menuBarLabel(musicRecognition_.status(), channelHealth_.brokenInstances(),
                                    plintha::AppDetails::name());
    if (shownLabel_ == label) return;
    if (!shownLabel_ || shownLabel_->iconState != label.iconState) {
        trayIcon_.setIcon(
            menuBarIcon(label.iconState, QGuiApplication::palette().color(QPalette::WindowText)));
    }
    trayIcon_.setToolTip(QString::fromStdString(label.toolTip));
    shownLabel_ = label;
}

void MenuBarTray::renderMenu() {
    for (const auto& submenu : trackMenus_) {
        if (submenu) submenu->deleteLater();
    }
    trackMenus_.clear();
    menu_.clear();

    const auto channelInstances = channelRegistry_.allChannelInstances();
    const auto lbName = lbCompatibleDisplayName();
    const MenuBarMenuInput input{
        .recentTracks = store_.state().recentTracks,
        .recognition = musicRecognition_.status(),
        .brokenInstances = channelHealth_.brokenInstances(),
        .channelInstances = channelInstances,
        .installableVersion = tollvane_.installableVersion(),
        .recognizeNowShortcut = globalShortcuts_.shortcut(recognizeNowShortcutName),
        .appName = plintha::AppDetails::name(),
    };
    for (const auto& entry : menuBarMenuEntries(input)) {
        switch (entry.kind) {
        case MenuBarMenuEntry::Kind::separator:
            menu_.addSeparator();
            break;
        case MenuBarMenuEntry::Kind::sectionHeader:
            menu_.addSection(menuText(entry.text));
            break;
        case MenuBarMenuEntry::Kind::track: {
            const auto model = TrackMenuItemModel::make({
                .track = *entry.track,
                .channelGroups = ChannelTrackActionProvider::channelActions(*entry.track),
                .channelInstances = channelInstances,
                .lbCompatibleDisplayName = lbName,
            });
            QMenu* submenu = trackMenu_.build(menu_, *entry.track, model);
            menu_.addMenu(submenu);
            trackMenus_.append(submenu);
            break;
        }
        case MenuBarMenuEntry::Kind::placeholder:
        case MenuBarMenuEntry::Kind::item: {
            QAction* action = menu_.addAction(menuText(entry.text));
            action->setEnabled(entry.isEnabled);
            if (entry.shortcut) action->setShortcut(QKeySequence(QString::fromStdString(*entry.shortcut)));
            if (entry.command) {
                connect(action, &QAction::triggered, this,
                        [this, command = *entry.command] { run(command); });
            }
            break;
        }
        }
    }
}

void MenuBarTray::run(const MenuBarCommand& command) {
    if (const auto* action = std::get_if<MenuBarFeature::Action>(&command)) {
        store_.send(*action);
    } else {
        QCoreApplication::quit();
    }
}

} // namespace orvell
