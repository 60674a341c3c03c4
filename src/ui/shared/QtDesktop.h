#pragma once

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/Pasteboard.h"
#include "plintha/desktop/UrlOpener.h"

namespace plintha {

// The live values of what a program asks of the desktop, over Qt: the URL opener, the clipboard
// and the diagnostics report's dialogs and sharing. Each program sets them at start-up, once its
// QApplication exists.
class QtDesktop {
public:
    QtDesktop() = delete;

    // QDesktopServices; the URL is parsed strictly, so a malformed one is refused.
    static UrlOpener urlOpener();
    // The application's clipboard.
    static Pasteboard pasteboard();

    // Sets all of them in `values`.
    static void configure(platform::DependencyValues& values);
};

} // namespace plintha
