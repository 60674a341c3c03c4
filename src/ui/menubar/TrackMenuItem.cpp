#include "ui/menubar/TrackMenuItem.h"

#include "ui/menubar/MenuText.h"

#include <QAction>
#include <QPointer>

#include <optional>
#include <string>

namespace orvell {

namespace {

// The desktop's nearest icon for the symbols the menu names.
QIcon symbolIcon(const std::optional<std::string>& symbol) {
    if (!symbol) return {};
    if (*symbol == "heart.fill" || *symbol == "heart")
        return QIcon::fromTheme(QStringLiteral("emblem-favorite"));
    if (*symbol == "trash") return QIcon::fromTheme(QStringLiteral("user-trash"));
    if (*symbol == "music.note") return QIcon::fromTheme(QStringLiteral("audio-x-generic"));
    return QIcon::fromTheme(QString::fromStdString(*symbol));
}

QAction* addInformation(QMenu& menu, const std::string& text) {
    QAction* row = menu.addAction(menuText(text));
    row->setEnabled(false);
    return row;
}

} // namespace

TrackMenuItem::TrackMenuItem(platform::Store<MenuBarFeature>& store, TrackActionRunner& runner,
                             ArtworkLoader& artwork)
    : store_(store), runner_(runner), artwork_(artwork) {}

QMenu* TrackMenuItem::build(QMenu& parent, const TrackWithContext& track, const TrackMenuItemModel& model) {
    auto* menu = new QMenu(menuText(model.title + " — " + model.subtitle), &parent);
    menu->setIcon(symbolIcon("music.note"));
    if (model.artworkURL) {
        artwork_.load(QString::fromStdString(*model.artworkURL), menu,
                      [menu = QPointer<QMenu>(menu)](const QIcon& artwork) {
                          if (menu) menu->setIcon(artwork);
                      });
    }

    QObject::connect(menu->addAction(symbolIcon(model.likeSymbol), menuText(model.likeText)),
                     &QAction::triggered, menu, [this, action = model.likeAction] { store_.send(action); });
    QMenu* forget = menu->addMenu(symbolIcon("trash"), menuText(model.forgetText));
    QObject::connect(forget->addAction(menuText(model.forgetConfirmText)), &QAction::triggered, menu,
                     [this, action = model.forgetAction] { store_.send(action); });
    menu->addSeparator();

    for (const auto& submenu : model.serviceSubmenus)
        addServiceSubmenu(*menu, track, submenu);
    for (const auto& row : model.checkingRows)
        addInformation(*menu, row);
    for (const auto& item : model.findTrackItems) {
        QObject::connect(menu->addAction(menuText(item.text)), &QAction::triggered, menu,
                         [this, action = item.action] { store_.send(action); });
    }
    for (const auto& section : model.actionSections) {
        menu->addSection(menuText(section.channelName));
        for (const auto& action : section.actions)
            addActionButton(*menu, track, action, section.channelName);
    }
    menu->addSeparator();

    addInformation(*menu, model.recognizedAt);
    if (!model.scrobbledToRows.empty()) {
        addInformation(*menu, model.scrobbledToHeading);
        for (const auto& row : model.scrobbledToRows)
            addInformation(*menu, row);
    }
    if (model.likedStatus) addInformation(*menu, *model.likedStatus);
    return menu;
}

void TrackMenuItem::addServiceSubmenu(QMenu& menu, const TrackWithContext& track,
                                      const ServiceSubmenu& submenu) {
    QMenu* service = menu.addMenu(menuText(submenu.channelName));
    if (submenu.open) {
        QAction* open = service->addAction(menuText(submenu.open->text));
        open->setEnabled(submenu.open->isEnabled);
        QObject::connect(open, &QAction::triggered, service, [this, track, action = submenu.open->action] {
            runner_.performQuietly(track, action);
        });
    }
    for (const auto& copy : submenu.copyItems) {
        QAction* item = service->addAction(menuText(copy.text));
        item->setEnabled(copy.isEnabled);
        QObject::connect(item, &QAction::triggered, service,
                         [this, track, subAction = copy.subAction, channelName = submenu.channelName] {
                             runner_.perform(track, subAction, channelName);
                         });
    }
    if (submenu.scrobble) {
        service->addSeparator();
        addActionButton(*service, track, *submenu.scrobble, submenu.channelName);
    }
}

void TrackMenuItem::addActionButton(QMenu& menu, const TrackWithContext& track,
                                    const ChannelTrackAction& action, const std::string& channelName) {
    // Labels may take a service round trip; the ellipsis stands in until it arrives.
    const QString placeholder = QStringLiteral("…");
    QAction* button = nullptr;
    if (action.subActions.empty()) {
        button = menu.addAction(symbolIcon(action.systemImage), placeholder);
        QObject::connect(button, &QAction::triggered, &menu,
                         [this, track, action, channelName, button = QPointer<QAction>(button)] {
                             runner_.perform(track, action, channelName, [button](const std::string& label) {
                                 if (button) button->setText(menuText(label));
                             });
                         });
    } else {
        QMenu* submenu = menu.addMenu(symbolIcon(action.systemImage), placeholder);
        for (const auto& subAction : action.subActions)
            addSubActionButton(*submenu, track, subAction, channelName);
        button = submenu->menuAction();
    }
    runner_.loadLabel(track, action, [button = QPointer<QAction>(button)](const std::string& label) {
        if (button) button->setText(menuText(label));
    });
}

void TrackMenuItem::addSubActionButton(QMenu& menu, const TrackWithContext& track,
                                       const ChannelTrackSubAction& subAction,
                                       const std::string& channelName) {
    QObject::connect(
        menu.addAction(symbolIcon(subAction.systemImage), menuText(subAction.label)), &QAction::triggered,
        &menu, [this, track, subAction, channelName] { runner_.perform(track, subAction, channelName); });
}

} // namespace orvell
