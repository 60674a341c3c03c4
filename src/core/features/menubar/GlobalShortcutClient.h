#pragma once

#include "platform/store/StoreObservation.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The key combinations that the user recorded for the application's global shortcuts.
struct GlobalShortcutClient {
    // The combination recorded under `name` in portable text form ("Ctrl+Shift+R"); nothing while
    // none is recorded. Main queue.
    std::function<std::optional<std::string>(const std::string& name)> shortcut;
    // Calls `changed` on the main queue after each change of a recorded combination, while the
    // observation lives. Main queue.
    std::function<platform::StoreObservation(platform::StoreObservation::Callback changed)> observe;
    // Whether this desktop lets the application register global shortcuts at all. Main queue.
    std::function<bool()> isAvailable{};
};

// Live: installed by the application at start-up over its global shortcuts; until then every use
// reports that it is missing and answers nothing. Test: every operation reports
// "GlobalShortcutClient.<operation>" and answers nothing.
struct GlobalShortcutClientKey {
    using Value = GlobalShortcutClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
