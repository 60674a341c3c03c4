#include "apps/orvell/Main.h"

#include "core/channels/registry/StandardChannels.h"
#include "core/database/TrackDatabase.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/qt/QtMainQueue.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryManager.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

namespace orvell {

Main::Main(std::vector<std::string> urls) : urls_(std::move(urls)) {}

Main::~Main() {
    terminationSignals_.reset();
    tray_.reset();
    delegate_.reset();
    plintha::SentryManager::stop();
}

int Main::run() {
    if (instance_.forwardToRunningInstance(urls_)) return EXIT_SUCCESS;

    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());
    // Opens the settings and the history database and sets every live value the delegate reads.
    services_.emplace(scenes_);

    auto& delegate = delegate_.emplace();
    delegate.applicationWillFinishLaunching();
    // A later launch without URLs is the user opening the application again.
    const auto laterLaunch = [&delegate](const std::vector<std::string>& urls) {
        if (urls.empty()) {
            delegate.applicationShouldHandleReopen();
        } else {
            delegate.openURLs(urls);
        }
    };
    if (!instance_.listen(laterLaunch)) {
        plintha::logWarning(MainDelegate::category,
                            "Cannot listen for later launches: their URLs will not reach this instance");
    }
    tray_ = makeTrayIcon();
    terminationSignals_.emplace([] { QApplication::quit(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, [this, &delegate] {
        delegate.applicationDidFinishLaunching(false);
        delegate.openURLs(urls_);
    });
    return QApplication::exec();
}

} // namespace orvell
