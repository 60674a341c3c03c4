#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/lifecycle/AccessAuthorizationClient.h"
#include "core/lifecycle/AppScene.h"
#include "core/lifecycle/LaunchDataSteps.h"
#include "core/lifecycle/LaunchDiagnostics.h"
#include "core/lifecycle/OAuthRouter.h"
#include "core/lifecycle/ServiceHooks.h"
#include "core/lifecycle/ShazamMirrorToggleObserver.h"
#include "core/lifecycle/WidgetOpenRouter.h"
#include "platform/concurrency/Task.h"
#include "platform/defaults/UserDefaults.h"
#include "plintha/tasks/TaskExtensions.h"

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The application's life: the launch brings the process-wide services up in a fixed order and
// opens the first windows, the terminate takes the services down again, and incoming URLs of the
// "orvell" scheme go to their router. The callbacks run on the main queue.
//
// Launch, before the first window: error tracking, diagnostics, the buffered migration log.
// Then: the settings formats, the first windows, and on a task of its own the data sequence:
// the database (migrated), the channel-instance migration steps, the channel registry, the
// publishing service, the observer of the Shazam mirror's setting and listening when
// "startListeningOnLaunch" is on, and last the Shazam mirror, whose first import runs beside
// listening.
class MainDelegate {
public:
    static constexpr std::string_view category = "MainDelegate";
    static constexpr std::string_view hasSeenWelcomeWindowKey = "hasSeenWelcomeWindow";
    static constexpr std::string_view showHistoryOnAppLaunchKey = "showHistoryOnAppLaunch";
    static constexpr std::string_view startListeningOnLaunchKey = "startListeningOnLaunch";

    // Delays of the first windows, in seconds.
    static constexpr double historyWindowDelay = 0.5;
    static constexpr double welcomeWindowDelay = 0.6;
    static constexpr double settingsWindowDelay = 0.7;

    // Reads its clients from the dependency values and the settings from the standard defaults.
    // The channel registry is read only once the database is open, since its live value uses it.
    MainDelegate();
    // Terminates, unless that has happened.
    ~MainDelegate();

    MainDelegate(const MainDelegate&) = delete;
    MainDelegate& operator=(const MainDelegate&) = delete;

    void applicationWillFinishLaunching();
    // `isHidden`: the program was started without showing windows (e.g. at login).
    void applicationDidFinishLaunching(bool isHidden);
    // Stops what the launch started (publishing, the Shazam mirror, listening) and waits for each,
    // so that no service thread outlives the program; a Shazam import in progress is cancelled,
    // not waited for. Later calls do nothing.
    void applicationWillTerminate();
    // The user opened the running application again: true lets the windows come forward; with
    // none on screen it answers false and opens nothing.
    bool applicationShouldHandleReopen();
    // Each URL in turn, by its host: "oauth" and "widget" go to their routers, others are ignored.
    void openURLs(const std::vector<std::string>& urls);

    // Blocks until the launch data sequence has ended, the mirror's first import included (at
    // once when it never started).
    void waitForLaunchData();

private:
    void openInitialWindows(bool isHidden);
    void afterDelay(double seconds, AppScene scene);
    void runLaunchData(std::stop_token stop);
    void migrateChannelInstances();
    // On the main queue, once the services before the mirror have started.
    void finishLaunchData();
    void applyMirrorSetting(bool isEnabled);

    LaunchDiagnostics launchDiagnostics_;
    LaunchDataSteps dataSteps_;
    ServiceHooks publishing_;
    ServiceHooks enrichment_;
    CancellableStartHooks mirror_;
    ServiceHooks recognition_;
    AppWindowsClient windows_;
    AccessAuthorizationClient access_;
    std::shared_ptr<platform::UserDefaults> defaults_;

    std::unique_ptr<OAuthRouter> oauthRouter_;
    std::unique_ptr<WidgetOpenRouter> widgetRouter_;
    std::unique_ptr<ShazamMirrorToggleObserver> mirrorObserver_;

    // Which services the launch got to; written by the data sequence, read at terminate.
    std::atomic<bool> didStartPublishing_{false};
    std::atomic<bool> didStartEnrichment_{false};
    std::atomic<bool> didStartMirror_{false};
    bool isTerminated_ = false;
    // Main-queue jobs check it, so none runs after the delegate is gone.
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);

    // Last, so that they end before anything they use.
    std::vector<plintha::DelayedTask<void>> windowTasks_;
    platform::Task mirrorTask_;
    platform::Task launchDataTask_;
};

} // namespace orvell
