#include "apps/orvell/Main.h"
#include "plintha/appdetails/AppDetails.h"
#include "ui/shell/AppImages.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Without a display the tray program still runs, offscreen, so it can be started anywhere.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Every argument is a URL to handle, but for the mark of a launch at login.
    std::vector<std::string> arguments(argv + 1, argv + argc);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(plintha::AppDetails::name()));
    QApplication::setWindowIcon(orvell::AppImages::appIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    orvell::Main app(std::move(arguments));
    return app.run();
}
