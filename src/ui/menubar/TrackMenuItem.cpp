/*
 * Builds the submenu of one track from a finished model: like and forget first, then the channels'
 * entries and actions, and last the disabled rows with facts about the listen. Choosing an item
 * sends the action stored with it to the store, and the menu itself changes no state. Artwork is
 * the one part that may arrive after build() has returned.
 */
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
    // Without a symbol the item has no icon. A name not listed here is looked up in the icon theme
    // as it stands, and gives a null icon if the theme lacks it.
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

TrackMenuItem::TrackMenuItem(platform::Store<MenuBarFeature>& store, ArtworkLoader& artwork)
    : store_(store), artwork_(artwork) {}

// The new menu is a child of `parent` but is not yet shown in it: the caller adds it, and deletes
// it when it is replaced.
QMenu* TrackMenuItem::build(QMenu& parent, const TrackMenuItemModel& model) {
    auto* menu = new QMenu(menuText(model.title + " — " + model.subtitle), &parent);
    // Set before the artwork is asked for, because known artwork is applied within load() and must
    // not be overwritten by the note. The note stays if no artwork comes.
    menu->setIcon(symbolIcon("music.note"));
    if (model.artworkURL) {
        artwork_.load(QString::fromStdString(*model.artworkURL), menu,
                      [menu = QPointer<QMenu>(menu)](const QIcon& artwork) {
                          if (menu) menu->setIcon(artwork);
                      });
    }

    addItem(*menu, symbolIcon(model.likeSymbol), model.likeText, model.likeAction);
    // The submenu serves as the confirmation: forgetting takes a second choice, and the outer
    // entry sends nothing.
    QMenu* forget = menu->addMenu(symbolIcon("trash"), menuText(model.forgetText));
    addItem(*forget, {}, model.forgetConfirmText, model.forgetAction);
    menu->addSeparator();

    for (const auto& submenu : model.serviceSubmenus)
        addServiceSubmenu(*menu, submenu);
    for (const auto& row : model.checkingRows)
        addInformation(*menu, row);
    for (const auto& item : model.findTrackItems)
        addItem(*menu, {}, item.text, item.action);
    for (const auto& section : model.actionSections) {
        menu->addSection(menuText(section.channelName));
        for (const auto& button : section.actions)
            addActionButton(*menu, button);
    }
    menu->addSeparator();

    addInformation(*menu, model.recognizedAt);
    // The heading appears only together with at least one row.
    if (!model.scrobbledToRows.empty()) {
        addInformation(*menu, model.scrobbledToHeading);
        for (const auto& row : model.scrobbledToRows)
            addInformation(*menu, row);
    }
    if (model.likedStatus) addInformation(*menu, *model.likedStatus);
    return menu;
}

void TrackMenuItem::addServiceSubmenu(QMenu& menu, const ServiceSubmenu& submenu) {
    QMenu* service = menu.addMenu(menuText(submenu.channelName));
    if (submenu.open)
        addItem(*service, {}, submenu.open->text, submenu.open->action, submenu.open->isEnabled);
    for (const auto& copy : submenu.copyItems)
        addItem(*service, {}, copy.text, copy.action, copy.isEnabled);
    // The separator belongs to the scrobble entry, so none is left dangling at the end without it.
    if (submenu.scrobble) {
        service->addSeparator();
        addActionButton(*service, *submenu.scrobble);
    }
}

void TrackMenuItem::addActionButton(QMenu& menu, const TrackActionButton& button) {
    // A button with sub-actions becomes a submenu, and its own action is then not used; only the
    // sub-actions can be sent.
    if (button.subActions.empty()) {
        addItem(menu, symbolIcon(button.systemImage), button.text, button.action);
        return;
    }
    QMenu* submenu = menu.addMenu(symbolIcon(button.systemImage), menuText(button.text));
    for (const auto& subAction : button.subActions)
        addItem(*submenu, symbolIcon(subAction.systemImage), subAction.text, subAction.action);
}

void TrackMenuItem::addItem(QMenu& menu, const QIcon& icon, const std::string& text,
                            MenuBarFeature::Action action, bool isEnabled) {
    QAction* item = menu.addAction(icon, menuText(text));
    item->setEnabled(isEnabled);
    // The connection ends with the menu it belongs to. The action is kept inside the closure, so
    // the model may go once build() returns, but this object and the store must still exist when
    // an item is chosen.
    QObject::connect(item, &QAction::triggered, &menu,
                     [this, action = std::move(action)] { store_.send(action); });
}

} // namespace orvell
