#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace orvell {

// The tray icon with its menu, the application's main surface, for as long as it is held.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

// In the process's shared values: whether the tray menu is open.
inline constexpr std::string_view isMenuBarMenuPresentedKey = "isMenuBarMenuPresented";

// The program's tray icon: the menu bar's view over a store of its own, reaching the services
// through the clients of the dependency values in force now. Its Quit item quits the application.
// Main thread, after the main queue is installed. The menu's covers from the user's own music are
// read from `artworkFolder`.
std::unique_ptr<TrayIcon> makeTrayIcon(std::optional<std::filesystem::path> artworkFolder);

} // namespace orvell
