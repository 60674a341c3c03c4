#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace orvell {

// The tray icon with its menu, the application's main surface, for as long as it is held.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

// In the process's shared values: whether the tray menu is open.
inline constexpr std::string_view isMenuBarMenuPresentedKey = "isMenuBarMenuPresented";

struct TrayActions {
    std::function<void()> quit;
};

// The program's tray icon: the Orvell icon with a menu that quits.
std::unique_ptr<TrayIcon> makeTrayIcon(TrayActions actions);

} // namespace orvell
