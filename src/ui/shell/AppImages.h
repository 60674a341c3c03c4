#pragma once

#include <QIcon>

namespace orvell {

// The application's named images, each loaded once on first use from the program's resources.
class AppImages {
public:
    AppImages() = delete;

    static const QIcon& appIcon();
    static const QIcon& blueskyIcon();
    static const QIcon& madeForYou();
    static const QIcon& mastodonIcon();
    // The tray icon while not listening, and while listening.
    static const QIcon& menubarIconOff();
    static const QIcon& menubarIconOn();
};

} // namespace orvell
