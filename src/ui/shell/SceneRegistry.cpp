#include "ui/shell/SceneRegistry.h"

#include "plintha/diagnosing/Log.h"

#include <algorithm>
#include <string>

namespace orvell {

void SceneRegistry::registerScene(AppScene scene, WindowFactory factory) {
    factories_.insert_or_assign(scene, std::move(factory));
}

bool SceneRegistry::open(AppScene scene) {
    auto window = windows_.find(scene);
    if (window == windows_.end()) {
        const auto factory = factories_.find(scene);
        if (factory == factories_.end()) {
            plintha::logWarning("SceneRegistry", "Cannot open the " + std::string(rawValue(scene)) +
                                                     " window: this build has none yet");
            return false;
        }
        window = windows_.emplace(scene, factory->second()).first;
        if (windowSetup_) windowSetup_(*window->second);
        plintha::log("SceneRegistry", "Opened the " + std::string(rawValue(scene)) + " window");
    }
    window->second->show();
    window->second->raise();
    window->second->activateWindow();
    return true;
}

bool SceneRegistry::anyWindowVisible() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const auto& entry) { return entry.second->isVisible(); });
}

bool SceneRegistry::bringShownWindowsForward() {
    bool any = false;
    for (const auto& [scene, window] : windows_) {
        if (!window->isVisible()) continue;
        window->raise();
        window->activateWindow();
        any = true;
    }
    return any;
}

AppWindowsClient SceneRegistry::client() {
    return {.open = [this](AppScene scene) { return open(scene); },
            .anyAppWindowVisible = [this] { return anyWindowVisible(); }};
}

} // namespace orvell
