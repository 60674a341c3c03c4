#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdlib>

int main(int argc, char** argv) {
    // Without a display the tray program still runs, offscreen, so it can be started anywhere.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvell");
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    QObject::connect(menu.addAction(QObject::tr("Quit")), &QAction::triggered, &application, &QApplication::quit);

    QSystemTrayIcon tray(QIcon(":/orvell.svg"));
    tray.setToolTip("Orvell");
    tray.setContextMenu(&menu);
    tray.show();

    return QApplication::exec();
}
