/*
 * Drives the application from launch to quit. Windows are scheduled on the main queue while the
 * data sequence runs on its own task and posts its last part back to that queue. Flags set by the
 * data sequence tell the terminate which services to stop; it reads them only after joining the
 * task. A job posted to the main queue checks that the delegate is alive and not terminated before
 * it touches anything else. URLs take a separate path to routers that are made on first use.
 */
#include "core/lifecycle/MainDelegate.h"

#include "core/channels/http/ServiceLog.h"
#include "core/database/MigrationLogger.h"
#include "core/events/SettingsTabID.h"
#include "core/lifecycle/DockIcon.h"
#include "core/lifecycle/ErrorTrackingSettings.h"
#include "core/lifecycle/migrations/UserDefaultsFormatMigration.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/urls/URLComponents.h"

#include <exception>

namespace orvell {

MainDelegate::MainDelegate()
    : launchDiagnostics_(platform::dependency<LaunchDiagnosticsKey>()),
      dataSteps_(platform::dependency<LaunchDataStepsKey>()),

      publishing_(platform::dependency<PublishingHooksKey>()),
      enrichment_(platform::dependency<EnrichmentHooksKey>()),
      mirror_(platform::dependency<ShazamMirrorHooksKey>()),
      recognition_(platform::dependency<MusicRecognitionHooksKey>()),
      windows_(platform::dependency<AppWindowsClientKey>()),
      access_(platform::dependency<AccessAuthorizationClientKey>()),
      defaults_(platform::dependency<platform::UserDefaultsKey>()) {}

MainDelegate::~MainDelegate() {
    // Runs while all members still exist, so the tasks are ended before what they use is
    // destroyed.
    applicationWillTerminate();
}

void MainDelegate::applicationWillFinishLaunching() {
    ErrorTrackingSettings::start(*defaults_);
    launchDiagnostics_();
    // The log target has to be set before the flush below, which passes on what was buffered until
    // now.
    MigrationLogger::setDiagnosticsLog({
        .isReady = [] { return plintha::DiagnosticsManager::isLoggerReady(); },
        .log =
            [](std::string_view message, const std::source_location& location) {
                plintha::DiagnosticsManager::log(message, location);
            },
    });
    MigrationLogger::flush();
}

void MainDelegate::applicationDidFinishLaunching(bool isHidden) {
    // A preview build opens no windows and starts no data sequence or services.
    if (plintha::AppDetails::isPreviewBuild()) return;
    UserDefaultsFormatMigration::migrateActivityPubVisibility();
    openInitialWindows(isHidden);
    // The windows are scheduled first and do not wait for the database. The task uses `this`, so
    // it has to be joined before the delegate goes.
    launchDataTask_ = platform::Task([this](std::stop_token stop) { runLaunchData(std::move(stop)); });
}

void MainDelegate::openInitialWindows(bool isHidden) {
    // A hidden start also leaves the dock icon and the selected settings tab untouched.
    if (isHidden) return;
    // Without stored values, History is shown and Welcome counts as not yet seen.
    const bool showHistory = defaults_->boolValue(showHistoryOnAppLaunchKey).value_or(true);
    const bool hasSeenWelcome = defaults_->boolValue(hasSeenWelcomeWindowKey).value_or(false);
    if (!hasSeenWelcome) {
        // The Welcome window asks for what the permission nudge would, so it comes alone.
        afterDelay(welcomeWindowDelay, AppScene::welcome);
        return;
    }
    // When History is due, the icon is left alone here, because `afterDelay` shows it just before
    // opening the window.
    if (showHistory) {
        afterDelay(historyWindowDelay, AppScene::history);
    } else if (windows_.anyAppWindowVisible()) {
        DockIcon::show();
    } else {
        DockIcon::hide();
    }
    // One missing permission is enough to go on. The tab is selected at once, so it is in place
    // when Settings opens 0.7 seconds later, after History at 0.5.
    if (access_.isMicrophoneAuthorized() && access_.isMusicCatalogAuthorized()) return;
    SelectedSettingsTab::set(SettingsTabID::permissions);
    afterDelay(settingsWindowDelay, AppScene::settings);
}

void MainDelegate::afterDelay(double seconds, AppScene scene) {
    windowTasks_.push_back(plintha::delayed(seconds, [this, alive = std::weak_ptr(isAlive_), scene] {
        platform::MainQueue::shared().post([this, alive, scene] {
            // The order matters: `isTerminated_` belongs to the delegate and may be read only once
            // the weak pointer shows that the delegate still exists.
            if (alive.expired() || isTerminated_) return;
            DockIcon::show();
            windows_.open(scene);
        });
    }));
}

// Runs off the main queue. A stop is noticed between steps, so a step in progress finishes first.
// Each early return leaves the later flags false, and the terminate then skips those services.
void MainDelegate::runLaunchData(std::stop_token stop) {
    try {
        dataSteps_.openDatabase();
    } catch (const std::exception& error) {
        logFailure(category, std::string("Failed to open the track database: ") + error.what());
        return;
    }
    if (stop.stop_requested()) return;
    migrateChannelInstances();
    if (stop.stop_requested()) return;
    try {
        platform::dependency<ChannelRegistryKey>().loadInstances();
    } catch (const std::exception& error) {
        // Without instances nothing can be published, so the services stay down for this run.
        logFailure(category, std::string("Failed to load channel instances: ") + error.what());
        return;
    }
    if (stop.stop_requested()) return;
    publishing_.start();
    didStartPublishing_ = true;
    if (stop.stop_requested()) return;
    enrichment_.start();
    didStartEnrichment_ = true;
    if (stop.stop_requested()) return;
    // Set before the start, unlike the two flags above, because the call below may stay in the
    // first import for minutes.
    didStartMirror_ = true;
    // Listening does not wait for the mirror's first import, which for a large library takes
    // minutes; quitting cancels this task and so ends that import early.
    platform::MainQueue::shared().post([this, alive = std::weak_ptr(isAlive_)] {
        // A quit can come between the post and this job; then no observer is made and listening
        // does not start.
        if (!alive.expired() && !isTerminated_) finishLaunchData();
    });
    mirror_.start(stop);
}

void MainDelegate::migrateChannelInstances() {
    // One try block covers all four steps, so the first failure skips the rest. The caller goes on
    // to load the registry either way.
    try {
        dataSteps_.renameLegacyChannelTypes();
        dataSteps_.migrateChannelInstances();
        dataSteps_.backfillMissingConfigKeys();
        dataSteps_.backfillKeychainCredentials();
    } catch (const std::exception& error) {
        // The steps run again at the next launch; the registry loads what is stored now.
        logFailure(category, std::string("Channel migration/backfill failed: ") + error.what());
    }
}

void MainDelegate::finishLaunchData() {
    // The observer exists only from here on, so a launch that failed earlier does not react to the
    // mirror setting.
    mirrorObserver_ = std::make_unique<ShazamMirrorToggleObserver>(
        defaults_, [this](bool isEnabled) { applyMirrorSetting(isEnabled); });
    if (defaults_->boolValue(startListeningOnLaunchKey).value_or(false)) {
        recognition_.start();
    }
}

void MainDelegate::applyMirrorSetting(bool isEnabled) {
    if (isEnabled) {
        // The first synchronisation blocks, so it runs off the main queue.
        mirrorTask_ =
            platform::Task([mirror = mirror_](std::stop_token stop) { mirror.start(std::move(stop)); });
    } else {
        mirror_.stop();
    }
}

// The order keeps late work out. The mark comes first, so queued jobs do nothing. Both tasks are
// told to stop before either is waited for, so they wind down together. The join comes before the
// flags are read, since the data sequence writes them. The observer goes before the mirror task is
// replaced, so a change of the setting cannot start another one.
void MainDelegate::applicationWillTerminate() {
    if (isTerminated_) return;
    isTerminated_ = true;
    windowTasks_.clear();
    launchDataTask_.cancel();
    mirrorTask_.cancel();
    launchDataTask_.join();
    mirrorObserver_.reset();
    mirrorTask_ = platform::Task();
    if (didStartPublishing_) publishing_.stop();
    if (didStartEnrichment_) enrichment_.stop();
    if (didStartMirror_) mirror_.stop();
    // The tray can start listening or a one-shot at any time, so quitting always ends recognition.
    recognition_.stop();
}

bool MainDelegate::applicationShouldHandleReopen() {
    if (windows_.anyAppWindowVisible()) return true;
    DockIcon::hide();
    return false;
}

void MainDelegate::openURLs(const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        const auto components = plintha::URLComponents::parse(url);
        if (!components) continue;
        const auto host = components->host();
        // Filtering before logging keeps foreign URLs out of the log. For the others only host and
        // path are logged, because the query can carry a login code.
        if (host != "oauth" && host != "widget") continue;
        plintha::log(category, "Routing a URL to \"" + host + "\" with path \"" + components->path + "\"");
        if (host == "oauth") {
            // Made for the first URL of its kind and kept for later ones.
            if (!oauthRouter_) oauthRouter_ = std::make_unique<OAuthRouter>();
            // Holds the full URL only while the router handles it, so the next call cannot see an
            // old one.
            oauthRouter_->currentURL = url;
            oauthRouter_->router.handle(url);
            oauthRouter_->currentURL.reset();
        } else {
            if (!widgetRouter_) widgetRouter_ = std::make_unique<WidgetOpenRouter>();
            widgetRouter_->router.handle(url);
        }
    }
}

void MainDelegate::waitForLaunchData() {
    launchDataTask_.join();
}

} // namespace orvell
