#include "apps/orvell/Main.h"

#include "apps/orvell/CatalogArtworkFolder.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/clients/NotificationServiceClient.h"
#include "core/database/TrackDatabase.h"
#include "core/lifecycle/AppScene.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/qt/QtMainQueue.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryManager.h"
#include "ui/shell/StartupFailureDialog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace orvell {

Main::Main(std::vector<std::string> urls, bool isHidden) : urls_(std::move(urls)), isHidden_(isHidden) {}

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
// How often a dialog that offers Retry looks whether the cause is gone.
constexpr std::chrono::milliseconds retryProbeInterval{500};

// The D-Bus name of the host that shows status-notifier tray icons (KDE, GNOME's AppIndicator
// extension, most panels).
const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

int handedOver(const std::vector<std::string>& urls) {
    if (urls.empty()) std::cerr << "Orvell is already running: its window comes forward." << std::endl;
    return EXIT_SUCCESS;
}

} // namespace

int Main::run() {
    if (instance_.forwardToRunningInstance(urls_)) return handedOver(urls_);
    if (const auto exitCode = takeDataFolder()) return *exitCode;

    platform::MainQueue::setShared(std::make_shared<platform::QtMainQueue>());
    // Opens the settings and the history database and sets every live value the delegate reads.
    while (!services_) {
        try {
            services_.emplace(scenes_, [this](const std::filesystem::path& file, const std::string& reason) {
                stopForDamage(file, reason);
            });
        } catch (const TrackDatabaseOpeningError& error) {
            if (!error.isLocked()) return fail(StartupFailure::cannotOpen(error.path(), error.reason()));
            const auto file = error.path();
            if (!askToRetry(StartupFailure::databaseLocked(file),
                            [file] { return !TrackDatabase::isWriteLocked(file); })) {
                return EXIT_FAILURE;
            }
        }
    }

    auto& delegate = delegate_.emplace();
    delegate.applicationWillFinishLaunching();
    // A later launch without URLs is the user opening the application again.
    const auto laterLaunch = [this, &delegate](const std::vector<std::string>& urls) {
        if (urls.empty()) {
            delegate.applicationShouldHandleReopen();
            bringForward();
        } else {
            delegate.openURLs(urls);
        }
    };
    // Before the program answers later launches, which tell others it is running, and before any
    // window opens: a session ending while the first window is being shown must still end the
    // program cleanly.
    terminationSignals_.emplace([] { QApplication::quit(); });
    if (!instance_.listen(laterLaunch)) {
        plintha::logWarning(MainDelegate::category,
                            "Cannot listen for later launches: their URLs will not reach this instance");
    }
    showTray();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, [this, &delegate] {
        delegate.applicationDidFinishLaunching(isHidden_);
        services_->didFinishLaunching(isHidden_);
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
        if (instance_.forwardToRunningInstance(urls_)) return handedOver(urls_);
    }
    return fail(StartupFailure::dataFolderInUse(*folder));
}

void Main::showTray() {
    tray_ = makeTrayIcon(catalogArtworkFolder());
    // A tray host that starts later (a panel, a shell extension switched on) gets a new icon, which
    // registers with it.
    trayHostWatcher_ = std::make_unique<QDBusServiceWatcher>(
        statusNotifierWatcher, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(trayHostWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, [this] {
        plintha::log(MainDelegate::category, "A system tray appeared: showing the tray icon");
        tray_ = makeTrayIcon(catalogArtworkFolder());
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) return;
    plintha::logWarning(MainDelegate::category,
                        "No system tray is available: opening a window so that Orvell does not run unseen");
    platform::dependency<NotificationServiceClientKey>().postNotification(
        "Orvell is running without a tray icon",
        "This desktop shows no system tray, so Orvell's menu cannot appear there. Orvell keeps "
        "listening and opens its window instead.",
        std::nullopt, {});
    // A first launch that is not hidden brings up the Welcome window by itself.
    const auto settings = platform::dependency<platform::UserDefaultsKey>();
    if (!isHidden_ && !settings->boolValue(MainDelegate::hasSeenWelcomeWindowKey).value_or(false)) return;
    if (!scenes_.open(AppScene::history)) scenes_.open(AppScene::welcome);
}

void Main::stopForDamage(const std::filesystem::path& file, const std::string& reason) {
    platform::MainQueue::shared().post([this, file, reason] {
        if (isStoppingForDamage_) return;
        isStoppingForDamage_ = true;
        // Nothing more is written to the damaged file while the user reads why.
        if (delegate_) delegate_->applicationWillTerminate();
        fail(StartupFailure::damaged(file, reason));
        QApplication::exit(EXIT_FAILURE);
    });
}

void Main::bringForward() {
    if (scenes_.bringShownWindowsForward()) {
        plintha::log(MainDelegate::category, "Started again: brought the shown windows forward");
        return;
    }
    plintha::log(MainDelegate::category, "Started again: opening the main window");
    openMainWindow();
}

void Main::openMainWindow() {
    const auto settings = platform::dependency<platform::UserDefaultsKey>();
    const bool hasSeenWelcome = settings->boolValue(MainDelegate::hasSeenWelcomeWindowKey).value_or(false);
    if (!hasSeenWelcome || !scenes_.open(AppScene::history)) scenes_.open(AppScene::welcome);
}

int Main::fail(const StartupFailure& failure) {
    askToRetry(failure);
    return EXIT_FAILURE;
}

bool Main::askToRetry(const StartupFailure& failure, const std::function<bool()>& canRetryNow) {
    StartupFailureDialog dialog(failure);
    // A session that ends meanwhile closes the dialog too.
    terminationSignals_.emplace([&dialog] { dialog.reject(); });
    QTimer probe;
    if (failure.canRetry && canRetryNow) {
        QObject::connect(&probe, &QTimer::timeout, &dialog, [&dialog, &canRetryNow] {
            if (canRetryNow()) dialog.done(QMessageBox::Retry);
        });
        probe.start(retryProbeInterval);
    }
    std::cerr << failure.text() << std::endl;
    const auto chosen = dialog.exec();
    terminationSignals_.reset();
    return failure.canRetry && chosen == QMessageBox::Retry;
}

} // namespace orvell
