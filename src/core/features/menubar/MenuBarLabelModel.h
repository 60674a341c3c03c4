#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"

#include <set>
#include <string>

namespace orvell {

// What the tray icon draws.
enum class MenuBarIconState {
    off,
    listening,
    // A recognition is running, of the loop or one-shot.
    recognizing,
    // Listening is restarting after a degraded state.
    degraded,
};

// The menu-bar label. Most tray hosts show an icon only, so the text that would stand beside the
// icon is the tray's tooltip.
struct MenuBarLabelModel {
    MenuBarIconState iconState = MenuBarIconState::off;
    // The recognition status, empty when there is none to show.
    std::string statusText{};
    bool showsWarning = false;
    // One line each: the application's name, what listening is doing (and so what a dot on the
    // icon means), the status when there is one, and each warning (songs not being saved, channels
    // failing).
    std::string toolTip{};

    friend bool operator==(const MenuBarLabelModel&, const MenuBarLabelModel&) = default;
};

MenuBarLabelModel menuBarLabel(const MusicRecognitionStatus& recognition,
                               const std::set<ChannelInstanceID>& brokenInstances,
                               const std::string& appName);

} // namespace orvell
