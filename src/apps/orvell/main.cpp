#include "apps/orvell/Main.h"
#include "apps/orvell/CommandLine.h"
#include "plintha/appdetails/AppDetails.h"
#include "ui/shell/AppImages.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Without a display the tray program still runs, offscreen, so it can be started anywhere.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Read before the graphical application exists, so that --help works without a desktop.
    orvell::CommandLine commandLine;
    {
        QCoreApplication parsing(argc, argv);
        QCoreApplication::setApplicationName(QString::fromStdString(plintha::AppDetails::name()));
        commandLine = orvell::CommandLine::parse(QCoreApplication::arguments());
    }
    if (commandLine.exit) {
        std::cout << commandLine.exit->output << std::flush;
        std::cerr << commandLine.exit->errors << std::flush;
        return commandLine.exit->status;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(plintha::AppDetails::name()));
    QApplication::setWindowIcon(orvell::AppImages::appIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    orvell::Main app(std::move(commandLine.urls), commandLine.isHidden);
    return app.run();
}
