#pragma once

namespace orvell {

// Whether the application shows an icon in the desktop's dock or task switcher while a window is
// open. Linux desktops have no application-wide policy to switch: the tray icon is always there
// and each window brings its own task-bar entry. The policy is kept all the same, so window
// openers and closers follow one protocol on every desktop. Main queue only.
class DockIcon {
public:
    DockIcon() = delete;

    static bool isEnabled();
    static void show();
    static void hide();
};

} // namespace orvell
