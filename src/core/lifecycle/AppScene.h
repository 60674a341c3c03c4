#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orvell {

// The application's windows. The raw value is the window's identifier, the contract between the
// scenes and everything that opens them.
enum class AppScene { channels, history, welcome, settings };

template <>
struct RawValues<AppScene> {
    static constexpr std::array cases{
        std::pair{AppScene::channels, std::string_view("channels")},
        std::pair{AppScene::history, std::string_view("history")},
        std::pair{AppScene::welcome, std::string_view("welcome")},
        std::pair{AppScene::settings, std::string_view("settings")},
    };
};

// How code without a window of its own brings the application's windows up. The scenes of a build
// are those its user interface registered.
struct AppWindowsClient {
    // Brings the scene's window up (creating it when needed) and in front; false when this build
    // has no window for the scene. Main queue.
    std::function<bool(AppScene scene)> open;
    // Whether any application window is on screen. Main queue.
    std::function<bool()> anyAppWindowVisible;
};

// Live: the application sets one over its scenes at start-up; without it nothing opens and no
// window is visible. Test: reports "AppWindowsClient.open" (answering false) and
// "AppWindowsClient.anyAppWindowVisible" (answering false).
struct AppWindowsClientKey {
    using Value = AppWindowsClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
