#pragma once

#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/TrackActionRunner.h"
#include "core/features/menubar/TrackMenuItemModel.h"
#include "platform/store/Store.h"
#include "ui/menubar/ArtworkLoader.h"

#include <QMenu>

namespace orvell {

// Builds the submenu of one recent listen: like, unlike and forget go to the store, the channels'
// actions to the runner.
class TrackMenuItem {
public:
    TrackMenuItem(platform::Store<MenuBarFeature>& store, TrackActionRunner& runner, ArtworkLoader& artwork);

    // A new submenu owned by `parent`.
    QMenu* build(QMenu& parent, const TrackWithContext& track, const TrackMenuItemModel& model);

private:
    void addServiceSubmenu(QMenu& menu, const TrackWithContext& track, const ServiceSubmenu& submenu);
    void addActionButton(QMenu& menu, const TrackWithContext& track, const ChannelTrackAction& action,
                         const std::string& channelName);
    void addSubActionButton(QMenu& menu, const TrackWithContext& track,
                            const ChannelTrackSubAction& subAction, const std::string& channelName);

    platform::Store<MenuBarFeature>& store_;
    TrackActionRunner& runner_;
    ArtworkLoader& artwork_;
};

} // namespace orvell
