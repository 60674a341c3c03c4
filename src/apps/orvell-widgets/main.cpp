/*
 * Prepares the process for the widget, reads the size option and runs the event loop. The identity
 * and the main queue are installed before WidgetProgram is made, because its constructor already
 * opens settings by the application's id.
 */
#include "apps/orvell-widgets/WidgetProgram.h"
#include "core/widget/NowPlayingTexts.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/qt/QtMainQueue.h"
#include "plintha/appdetails/BundleInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // Has to happen before QApplication is constructed, which picks its platform plugin then.
        // It lets the program start without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The widget's identity: its settings suite is its own, the shared suite the application's.
    plintha::BundleInfo::installMain(plintha::BundleInfo::widget());

    QApplication application(argc, argv);
    QApplication::setApplicationName("OrvellWidgets");
    QApplication::setDesktopFileName("co.tavrin.Orvell.widget");
    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(orvell::NowPlayingTexts::description()));
    parser.addHelpOption();
    const QCommandLineOption size({"s", "size"},
                                  "The widget's size: small or medium (default: as last chosen).", "size");
    parser.addOption(size);
    // Ends the program itself for --help and for options it does not know, so the code below sees
    // only valid options.
    parser.process(application);

    std::optional<orvell::WidgetFamily> family;
    if (parser.isSet(size)) {
        family = orvell::widgetFamily(parser.value(size).toStdString());
        if (!family) {
            QTextStream(stderr) << "Unknown size \"" << parser.value(size) << "\": use small or medium\n";
            return EXIT_FAILURE;
        }
    }
    // Declared after application, so the window is destroyed while the QApplication still exists.
    orvell::WidgetProgram program(family);
    return QApplication::exec();
}
