#include "apps/orvell/Main.h"

#include "core/channels/registry/StandardChannels.h"
#include "core/clients/LaunchAtLoginClient.h"
#include "core/database/TrackDatabase.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/qt/QtMainQueue.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryManager.h"
#include "ui/shell/StartupFailureDialog.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace orvell {

Main::Main(std::vector<std::string> arguments) {
    for (auto& argument : arguments) {
        if (argument == hiddenLaunchArgument) {
            isHidden_ = true;
        } else {
            urls_.push_back(std::move(argument));
        }
    }
}

Main::~Main() {
    terminationSignals_.reset();
    tray_.reset();
    delegate_.reset();
    plintha::SentryManager::stop();
}

namespace {

// A program that holds the data folder may still be starting and not yet listen for later
// launches; it gets this long to begin.
constexpr int handOverTries = 20;
constexpr std::chrono::milliseconds handOverPause{250};

} // namespace

int Main::run() {
    if (instance_.forwardToRunningInstance(urls_)) return EXIT_SUCCESS;
    if (const auto exitCode = takeDataFolder()) return *exitCode;

    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());
    // Opens the settings and the history database and sets every live value the delegate reads.
    try {
        services_.emplace(scenes_);
    } catch (const TrackDatabaseOpeningError& error) {
        return fail(StartupFailure::cannotOpen(error.path(), error.reason()));
    }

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
        delegate.applicationDidFinishLaunching(isHidden_);
        delegate.openURLs(urls_);
    });
    return QApplication::exec();
}

std::optional<int> Main::takeDataFolder() {
    // Without a data folder there is nothing to share; opening the database says what is missing.
    const auto folder = TrackDatabase::appGroupContainer();
    if (!folder) return std::nullopt;
    const auto lockFile = *folder / "orvell.lock";
    try {
        dataFolderLock_ = platform::ExclusiveFileLock::tryAcquire(lockFile);
    } catch (const std::filesystem::filesystem_error& error) {
        return fail(StartupFailure::cannotOpen(lockFile, error.code().message()));
    }
    if (dataFolderLock_) return std::nullopt;
    for (int attempt = 0; attempt < handOverTries; ++attempt) {
        std::this_thread::sleep_for(handOverPause);
        if (instance_.forwardToRunningInstance(urls_)) return EXIT_SUCCESS;
    }
    return fail(StartupFailure::dataFolderInUse(*folder));
}

int Main::fail(const StartupFailure& failure) {
    StartupFailureDialog dialog(failure);
    // A session that ends meanwhile closes the dialog too.
    terminationSignals_.emplace([&dialog] { dialog.reject(); });
    std::cerr << failure.text() << std::endl;
    dialog.exec();
    terminationSignals_.reset();
    return EXIT_FAILURE;
}

} // namespace orvell
