/*
 * Makes scene windows on demand and keeps track of them through QPointers, which become null when
 * a window is deleted. Opening a scene runs the factory and the setup hook only when its pointer
 * is null; a new window and an existing one are then shown and raised alike. The visibility checks
 * walk the same map and so must skip null entries.
 */
#include "ui/shell/SceneRegistry.h"

#include "plintha/diagnosing/Log.h"

#include <algorithm>
#include <string>

namespace orvell {

void SceneRegistry::registerScene(AppScene scene, WindowFactory factory) {
    factories_.insert_or_assign(scene, std::move(factory));
}

SceneRegistry::~SceneRegistry() {
    // A window closed earlier has left a null pointer here, and deleting null does nothing.
    for (auto& [scene, window] : windows_)
        delete window.data();
}

bool SceneRegistry::open(AppScene scene) {
    // The lookup adds a null entry for a scene not seen before, even when no factory turns up.
    auto& window = windows_[scene];
    if (!window) {
        const auto factory = factories_.find(scene);
        if (factory == factories_.end()) {
            plintha::logWarning("SceneRegistry", "Cannot open the " + std::string(rawValue(scene)) +
                                                     " window: this build has none yet");
            return false;
        }
        auto made = factory->second();
        made->setAttribute(Qt::WA_DeleteOnClose);
        if (windowSetup_) windowSetup_(*made);
        // From here on the window deletes itself when closed; the registry's destructor deletes
        // those still open.
        window = made.release();
        plintha::log("SceneRegistry", "Opened the " + std::string(rawValue(scene)) + " window");
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

bool SceneRegistry::anyWindowVisible() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const auto& entry) { return entry.second && entry.second->isVisible(); });
}

QWidget* SceneRegistry::window(AppScene scene) const {
    const auto found = windows_.find(scene);
    return found == windows_.end() ? nullptr : found->second.data();
}

bool SceneRegistry::bringShownWindowsForward() {
    bool any = false;
    for (const auto& [scene, window] : windows_) {
        if (!window || !window->isVisible()) continue;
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
