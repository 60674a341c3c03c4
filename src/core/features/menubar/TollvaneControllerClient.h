#pragma once

#include "platform/store/StoreObservation.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The menu bar's way to the update controller.
struct TollvaneControllerClient {
    // The display version of the release that can be installed now; nothing while checking, up
    // to date, after a failed check, with updates disabled or not known yet. Main queue.
    std::function<std::optional<std::string>()> installableVersion;
    // Calls `changed` on the main queue after each change of the update availability, while the
    // observation lives. Main queue.
    std::function<platform::StoreObservation(platform::StoreObservation::Callback changed)> observe;
    // Callable from any thread; starts the update service when it has not started yet and asks it
    // for a check that the user asked for.
    std::function<void()> checkForUpdates;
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
