#pragma once

#include "core/lifecycle/AppScene.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace orvell {

// The application's windows by scene. Each window subsystem registers its scene with a factory;
// a window is made when its scene opens and goes when the user closes it, so opening an open
// window brings it forward and a window opened again starts from what is stored now, not from
// what it showed last time. A scene nobody registered opens nothing. Main thread.
class SceneRegistry {
public:
    using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

    void registerScene(AppScene scene, WindowFactory factory);
    // Runs on every window as it is made (the application's keys, for one).
    void setWindowSetup(std::function<void(QWidget& window)> setup) { windowSetup_ = std::move(setup); }

    // Shows the scene's window and brings it in front; false, with a warning in the log, for a
    // scene this build has no window for.
    bool open(AppScene scene);
    bool anyWindowVisible() const;
    // The scene's window while it exists, else null.
    QWidget* window(AppScene scene) const;
    // Brings every shown window in front; false when none is shown.
    bool bringShownWindowsForward();

    // The client through which code without a window opens these scenes. This registry must
    // outlive its use.
    AppWindowsClient client();

    ~SceneRegistry();

private:
    std::map<AppScene, WindowFactory> factories_;
    std::map<AppScene, QPointer<QWidget>> windows_;
    std::function<void(QWidget& window)> windowSetup_;
};

} // namespace orvell
