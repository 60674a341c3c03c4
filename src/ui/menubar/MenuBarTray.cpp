/*
 * Keeps the tray icon, its tooltip and its menu in step with the menu-bar store. A store change
 * only sets a flag and queues one render, which reads the state afresh, updates the label if it
 * differs and rebuilds the menu from entries. A chosen item travels the other way: its command
 * goes to run(), which sends an action to the store, calls out to the desktop or quits, and a
 * state change that follows comes back as another render.
 */
#include "ui/menubar/MenuBarTray.h"

#include "core/features/menubar/TrackMenuItemModel.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "ui/menubar/MenuBarIcon.h"
#include "ui/menubar/MenuText.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QStyle>
#include <QTimer>

#include <type_traits>
#include <variant>

namespace orvell {

MenuBarTray::MenuBarTray(platform::Store<MenuBarFeature>& store,
                         std::optional<std::filesystem::path> artworkFolder, QObject* parent)
    : QObject(parent), store_(store), artwork_(std::move(artworkFolder)), trackMenu_(store, artwork_) {
    trayIcon_.setContextMenu(&menu_);
    // A change that came just before the menu opens shows at once.
    connect(&menu_, &QMenu::aboutToShow, this, [this] {
        if (renderScheduled_) render();
    });
    // Hosts that hand a plain click to the application get the menu too.
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });
    observation_ = store_.observe([this] { scheduleRender(); });

    // The first render shows the state the store already holds. The feature hears of the menu only
    // after the observer is in place, so the changes this causes are not missed.
    render();
    store_.send(MenuBarFeature::Appeared{});
}

MenuBarTray::~MenuBarTray() {
    // A render still queued by now is dropped, because its timer is bound to this object.
    store_.send(MenuBarFeature::Disappeared{});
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
        // render() may have run since, called directly or from aboutToShow, and has then cleared
        // the flag.
        if (renderScheduled_) render();
    });
}

void MenuBarTray::render() {
    renderScheduled_ = false;
    renderLabel();
    renderMenu();
}

void MenuBarTray::renderLabel() {
    const auto& state = store_.state();
    const auto label = menuBarLabel(state.recognition, state.brokenInstances, plintha::AppDetails::name());
    if (shownLabel_ == label) return;
    // The icon is redrawn in all its sizes only when its look changes; a new status text alone
    // replaces just the tooltip.
    if (!shownLabel_ || shownLabel_->iconState != label.iconState ||
        shownLabel_->showsWarning != label.showsWarning) {
        trayIcon_.setIcon(menuBarIcon(label.iconState, QGuiApplication::palette().color(QPalette::WindowText),
                                      label.showsWarning));
    }
    trayIcon_.setToolTip(QString::fromStdString(label.toolTip));
    shownLabel_ = label;
}

void MenuBarTray::renderMenu() {
    // clear() does not delete these submenus, which are children of menu_. deleteLater() lets an
    // item of theirs that is just being handled finish first.
    for (const auto& submenu : trackMenus_) {
        if (submenu) submenu->deleteLater();
    }
    trackMenus_.clear();
    menu_.clear();

    const auto& state = store_.state();
    for (const auto& entry : menuBarMenuEntries(MenuBarMenuInput::from(state, plintha::AppDetails::name()))) {
        switch (entry.kind) {
        case MenuBarMenuEntry::Kind::separator:
            menu_.addSeparator();
            break;
        case MenuBarMenuEntry::Kind::sectionHeader:
            menu_.addSection(menuText(entry.text));
            break;
        case MenuBarMenuEntry::Kind::track: {
            QMenu* submenu = trackMenu_.build(
                menu_, TrackMenuItemModel::make(TrackMenuItemInput::from(state, *entry.track)));
            menu_.addMenu(submenu);
            trackMenus_.append(submenu);
            break;
        }
        case MenuBarMenuEntry::Kind::submenu: {
            QMenu* submenu = menu_.addMenu(menuText(entry.text));
            // Children become plain items or separators; addItem() does not descend any further.
            for (const auto& child : entry.children)
                addItem(*submenu, child);
            break;
        }
        case MenuBarMenuEntry::Kind::placeholder:
        case MenuBarMenuEntry::Kind::item:
            addItem(menu_, entry);
            break;
        }
    }
}

namespace {

// The style's nearest standard icon for each symbol the menu names.
QIcon symbolIcon(const std::string& symbol) {
    const auto* style = QApplication::style();
    if (symbol == "arrow.triangle.2.circlepath") return style->standardIcon(QStyle::SP_BrowserReload);
    if (symbol == "exclamationmark.triangle") return style->standardIcon(QStyle::SP_MessageBoxWarning);
    // A symbol without a counterpart gives a null icon, and the item then shows its text alone.
    return {};
}

} // namespace

void MenuBarTray::addItem(QMenu& menu, const MenuBarMenuEntry& entry) {
    if (entry.kind == MenuBarMenuEntry::Kind::separator) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(menuText(entry.text));
    action->setEnabled(entry.isEnabled);
    if (entry.symbol) action->setIcon(symbolIcon(*entry.symbol));
    if (entry.shortcut) action->setShortcut(QKeySequence(QString::fromStdString(*entry.shortcut)));
    if (entry.command) {
        // The command is copied, since the entry is gone once renderMenu() has finished.
        connect(action, &QAction::triggered, this, [this, command = *entry.command] { run(command); });
    }
}

void MenuBarTray::run(const MenuBarCommand& command) {
    std::visit(
        [this]<class Command>(const Command& step) {
            // The branch is picked at compile time for each command type. A type without a branch
            // of its own lands in the last one and quits the application, so a new command needs
            // its branch here.
            if constexpr (std::is_same_v<Command, MenuBarFeature::Action>) {
                store_.send(step);
            } else if constexpr (std::is_same_v<Command, OpenWebPage>) {
                plintha::Opening::openURL(step.address);
            } else if constexpr (std::is_same_v<Command, ContactAuthor>) {
                // Set up by the launch before any menu can be used; made off the main thread.
                if (const auto diagnostics = plintha::DiagnosticsManager::shared())
                    diagnostics->shareDiagnosticReport([] {});
            } else {
                QCoreApplication::quit();
            }
        },
        command);
}

} // namespace orvell
