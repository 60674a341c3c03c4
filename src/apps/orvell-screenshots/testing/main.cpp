// Renders every window and view of the project with fixture data to PNG files, offscreen.
// A ui folder joins with one line below: its fixture's add function.
#include "platform/concurrency/MainQueue.h"
#include "platform/qt/QtMainQueue.h"
#include "ui/channels/testing/ChannelsFixtures.h"
#include "ui/history/testing/HistoryScreenshots.h"
#include "ui/manualpost/testing/ManualPostScreenshots.h"
#include "ui/menubar/testing/MenuBarScreenshots.h"
#include "ui/settings/testing/SettingsScreenshots.h"
#include "ui/shared/testing/ScreenshotCatalog.h"
#include "ui/updates/testing/UpdatesScreenshots.h"
#include "ui/widget/testing/WidgetFixtures.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Twice the pixels, as on a high-density screen, so small text can be judged.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    // The windows' stores deliver their effects' actions on the main queue.
    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());
    const auto arguments = QApplication::arguments();
    const QString folder = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("build/screenshots");

    plintha::ScreenshotCatalog catalog;
    orvell::testing::addWidgetScreenshots(catalog);
    orvell::testing::addManualPostScreenshots(catalog);
    orvell::testing::addUpdatesScreenshots(catalog);
    orvell::testing::addChannelsScreenshots(catalog);
    orvell::testing::addSettingsScreenshots(catalog);
    orvell::testing::addHistoryScreenshots(catalog);
    orvell::testing::addMenuBarScreenshots(catalog);

    QTextStream out(stdout);
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "Cannot create the folder " << folder << "\n";
        return 1;
    }
    int failures = 0;
    for (const auto& entry : catalog.entries()) {
        const auto path = QDir(folder).filePath(QString::fromStdString(entry.name) + ".png");
        if (entry.render().save(path, "PNG")) {
            out << path << "\n";
        } else {
            QTextStream(stderr) << "Could not write " << path << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
