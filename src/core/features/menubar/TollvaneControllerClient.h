#pragma once

#include "platform/store/StoreObservation.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// What the menu's update section shows: the release that can be installed now, a running check
// or a failed one; nothing when up to date, with updates disabled or not known yet.
struct MenuBarUpdateStatus {
    enum class Kind { none, installable, checking, failed };
    Kind kind = Kind::none;
    // The display version of the installable release.
    std::string version{};
    // Release notes are loaded, so "What's New" can show them.
    bool hasReleaseNotes = false;
    // The build checks for updates, so "Check for Updates…" can run.
    bool canCheck = false;

    static MenuBarUpdateStatus installable(std::string version) {
        return {Kind::installable, std::move(version)};
    }
    friend bool operator==(const MenuBarUpdateStatus&, const MenuBarUpdateStatus&) = default;
};

// The menu bar's way to the update controller.
struct TollvaneControllerClient {
    // Main queue.
    std::function<MenuBarUpdateStatus()> updateStatus;
    // Calls `changed` on the main queue after each change of the update availability, while the
    // observation lives. Main queue.
    std::function<platform::StoreObservation(platform::StoreObservation::Callback changed)> observe;
    // Callable from any thread; starts the update service when it has not started yet and asks it
    // for a check that the user asked for.
    std::function<void()> checkForUpdates;
    // Callable from any thread; opens the release notes window on the main queue.
    std::function<void()> showReleaseNotes;
};

// Live: installed by the application at start-up over its update controller; until then every use
// reports that it is missing. Test: every operation reports "TollvaneControllerClient.<operation>";
// checkForUpdates then throws, the others answer nothing.
struct TollvaneControllerClientKey {
    using Value = TollvaneControllerClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
