#pragma once

#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/TrackMenuItemModel.h"
#include "platform/store/Store.h"
#include "ui/shared/ArtworkLoader.h"

#include <QMenu>

namespace orvell {

// Builds the submenu of one recent listen from its model; every item sends its action to the
// store.
class TrackMenuItem {
public:
    TrackMenuItem(platform::Store<MenuBarFeature>& store, ArtworkLoader& artwork);

    // A new submenu owned by `parent`.
    QMenu* build(QMenu& parent, const TrackMenuItemModel& model);

private:
    void addServiceSubmenu(QMenu& menu, const ServiceSubmenu& submenu);
    void addActionButton(QMenu& menu, const TrackActionButton& button);
    void addItem(QMenu& menu, const QIcon& icon, const std::string& text, MenuBarFeature::Action action,
                 bool isEnabled = true);

    platform::Store<MenuBarFeature>& store_;
    ArtworkLoader& artwork_;
};

} // namespace orvell
