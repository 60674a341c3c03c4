#include "core/lifecycle/MainDelegate.h"

#include "core/database/MigrationLogger.h"
#include "core/events/AppEvents.h"
#include "core/events/SettingsTabID.h"
#include "core/lifecycle/DockIcon.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;

platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// A list of calls written from the launch task, the mirror's task and the main thread, hence the
// lock. `get` returns a copy, so a test compares a fixed state while other threads may still add
// to it.
class Calls {
public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> get() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The starting point is a returning user with both permissions and History switched off, so a
// plain launch opens no window. Each test then changes only the setting or member it is about. The
// clients capture the fixture and read its members when called, so `anyWindowVisible` or
// `microphone` can change after the overrides are in place.
class MainDelegateTest : public testing::Test {
protected:
    void SetUp() override {
        // The selected tab lives in shared values outside the fixture, so one left by an earlier
        // test is removed here and again in `TearDown`.
        platform::dependency<platform::SharedValuesKey>()->remove(SelectedSettingsTab::key);
        defaults->set(MainDelegate::hasSeenWelcomeWindowKey, true);
        defaults->set(MainDelegate::showHistoryOnAppLaunchKey, false);
        // The overrides have to be in place before a delegate is made, since its constructor
        // copies its clients from the dependency values. The registry is the exception and is
        // looked up during the data sequence.
        scope.emplace([this](platform::DependencyValues& values) {
            values.set<LaunchDiagnosticsKey>(step("diagnostics"));
            values.set<LaunchDataStepsKey>({
                .openDatabase = step("openDatabase"),
                .renameLegacyChannelTypes = step("renameLegacyChannelTypes"),
                .migrateChannelInstances = step("migrateChannelInstances"),
                .backfillMissingConfigKeys = step("backfillMissingConfigKeys"),
                .backfillKeychainCredentials = step("backfillKeychainCredentials"),
            });
            // Starts from the test value and replaces only `loadInstances`, the one registry call
            // the launch makes itself.
            auto registry = ChannelRegistryKey::testValue();
            registry.loadInstances = step("loadInstances");
            values.set<ChannelRegistryKey>(registry);
            values.set<PublishingHooksKey>({step("publishing.start"), step("publishing.stop")});
            values.set<EnrichmentHooksKey>({step("enrichment.start"), step("enrichment.stop")});
            values.set<ShazamMirrorHooksKey>(
                {[this](std::stop_token stop) { mirrorStart(std::move(stop)); }, step("mirror.stop")});
            values.set<MusicRecognitionHooksKey>({step("recognition.start"), step("recognition.stop")});
            values.set<AppWindowsClientKey>({
                .open =
                    [this](AppScene scene) {
                        // Stores the scene with the test clock's time, so a test can check both
                        // which window opened and after what delay.
                        opened.push_back({std::string(rawValue(scene)), elapsed()});
                        return true;
                    },
                .anyAppWindowVisible = [this] { return anyWindowVisible; },
            });
            values.set<AccessAuthorizationClientKey>(
                {.isMicrophoneAuthorized = [this] { return microphone; },
                 .isMusicCatalogAuthorized = [this] { return catalogue; }});
        });
        diagnostics.start();
    }

    void TearDown() override {
        // The delegate goes first, because its destructor terminates and still calls the recorded
        // stop steps. After that the overrides can be dropped and the migration log, which the
        // launch pointed at the diagnostics, reset.
        delegate.reset();
        scope.reset();
        MigrationLogger::resetForTesting();
        platform::dependency<platform::SharedValuesKey>()->remove(SelectedSettingsTab::key);
    }

    std::function<void()> step(std::string name) {
        return [this, name] {
            // Recorded before the throw, so a failing step still appears in the list. `failing` is
            // read at call time, which lets a test name the step after `SetUp` has built it.
            calls.add(name);
            if (failing.contains(name)) throw std::runtime_error(name + " broke");
        };
    }

    // A mirror whose first import goes on until it is told to stop, when `longImport` is set.
    void mirrorStart(std::stop_token stop) {
        calls.add("mirror.start");
        if (!longImport) return;
        std::unique_lock lock(importMutex);
        // The predicate stays false, so only a stop request ends the wait. The lock is there
        // because the condition variable needs one; it protects no data.
        std::condition_variable_any().wait(lock, stop, [] { return false; });
        calls.add("mirror.import cancelled");
    }

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start);
    }

    // Waits for the data sequence and then drains the queue, so the observer exists and listening
    // has started, if it is switched on, when this returns. Do not use it with `longImport`: the
    // import ends only on a stop request, and the wait would not return.
    MainDelegate& launch(bool isHidden = false) {
        delegate.emplace();
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching(isHidden);
        delegate->waitForLaunchData();
        mainQueue().drain();
        return *delegate;
    }

    // Once the `pending` delayed windows sleep, moves the clock on in small steps; after each,
    // waits until the jobs it woke have reached the main queue, and runs them.
    void advance(std::chrono::milliseconds total, std::size_t pending) {
        // The delays start on other threads. Moving the clock before they sleep on it would shift
        // the times at which the windows open.
        ASSERT_TRUE(clock->waitForSleepers(pending));
        // The window delays of 500, 600 and 700 ms are multiples of the 50 ms step, so each window
        // is recorded at exactly its due time. One single step of 1000 ms would record 1000 for
        // all of them.
        for (auto moved = 0ms; moved < total; moved += 50ms) {
            const auto sleepers = clock->sleeperCount();
            clock->advance(50ms);
            // The drop in sleepers tells how many jobs to expect: when two sleep and the step to
            // 500 ms wakes one, the loop waits for one job on the main queue.
            const auto woken = sleepers - clock->sleeperCount();
            // The limit is in real time. A job that does not arrive lets the test go on to a
            // failed expectation after 10 seconds instead of hanging.
            const auto guard = std::chrono::steady_clock::now() + 10s;
            while (mainQueue().pendingCount() < woken && std::chrono::steady_clock::now() < guard)
                std::this_thread::yield();
            mainQueue().drain();
        }
    }

    // As the report shows them: HTML-escaped.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries())
            lines.push_back(entry.text);
        return lines;
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<platform::TestClock> clock =
        std::dynamic_pointer_cast<platform::TestClock>(platform::dependency<platform::ClockKey>());
    // Initialised from `clock`, so it has to stay declared after it. Opening times are measured
    // from here.
    platform::Clock::Instant start = clock->now();
    Calls calls;
    bool longImport = false;
    std::mutex importMutex;
    std::set<std::string> failing;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> opened;
    bool anyWindowVisible = false;
    bool microphone = true;
    bool catalogue = true;
    plintha::ScopedDiagnosticsLog diagnostics;
    std::optional<platform::DependencyScope> scope;
    // Declared last and so destroyed first, while the members its clients capture still exist.
    std::optional<MainDelegate> delegate;
};

// The calls of a complete launch without listening, in order. Tests append what they expect beyond
// it.
const std::vector<std::string> launchSteps{"diagnostics",
                                           "openDatabase",
                                           "renameLegacyChannelTypes",
                                           "migrateChannelInstances",
                                           "backfillMissingConfigKeys",
                                           "backfillKeychainCredentials",
                                           "loadInstances",
                                           "publishing.start",
                                           "enrichment.start",
                                           "mirror.start"};

// Takes the list by value, so appending leaves the shared `launchSteps` unchanged.
std::vector<std::string> plus(std::vector<std::string> calls, const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

TEST_F(MainDelegateTest, LaunchBringsServicesUpInOrderAndTerminateTakesThemDown) {
    defaults->set(MainDelegate::startListeningOnLaunchKey, true);
    auto& app = launch();
    // Here listening comes after the mirror, because `launch` drains the main queue only once the
    // data sequence has ended.
    EXPECT_EQ(calls.get(), plus(launchSteps, {"recognition.start"}));

    app.applicationWillTerminate();
    // The second call must add nothing, so each stop appears once in the list below.
    app.applicationWillTerminate();
    EXPECT_EQ(calls.get(), plus(launchSteps, {"recognition.start", "publishing.stop", "enrichment.stop",
                                              "mirror.stop", "recognition.stop"}));
}

TEST_F(MainDelegateTest, ListeningStartsWhileTheMirrorsFirstImportRunsAndQuittingCancelsThatImport) {
    defaults->set(MainDelegate::startListeningOnLaunchKey, true);
    longImport = true;
    delegate.emplace();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching(false);
    // The job that starts listening is on the main queue while the import runs.
    const auto guard = std::chrono::steady_clock::now() + 10s;
    // Two things have to happen, in either order: the listening job is posted and the mirror's
    // start is recorded. `back` is valid because the diagnostics step was recorded before the task
    // began.
    while ((mainQueue().pendingCount() == 0 || calls.get().back() != "mirror.start") &&
           std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    // The job is queued but has not run, so listening is not in the list yet.
    ASSERT_EQ(calls.get(), launchSteps);
    mainQueue().drain();
    EXPECT_EQ(calls.get().back(), "recognition.start");

    delegate->applicationWillTerminate();
    const auto recorded = calls.get();
    // Looks only at what follows the ten launch steps. The cancelled import stands before the
    // first stop because the terminate joins the data sequence before it stops a service.
    EXPECT_EQ(std::vector(recorded.begin() + static_cast<std::ptrdiff_t>(launchSteps.size()), recorded.end()),
              (std::vector<std::string>{"recognition.start", "mirror.import cancelled", "publishing.stop",
                                        "enrichment.stop", "mirror.stop", "recognition.stop"}));
}

TEST_F(MainDelegateTest, ListeningStaysOffUnlessTheSettingIsOnButQuittingEndsRecognitionAnyway) {
    // The setting is absent, which counts as off. The list therefore has no "recognition.start",
    // yet it ends with "recognition.stop".
    launch().applicationWillTerminate();
    EXPECT_EQ(calls.get(),
              plus(launchSteps, {"publishing.stop", "enrichment.stop", "mirror.stop", "recognition.stop"}));
}

TEST_F(MainDelegateTest, AFailedMigrationStepSkipsTheRestButNotTheRegistry) {
    // The second of the four migration steps fails, so the two backfills are missing below, while
    // the registry and all three services follow as usual.
    failing.insert("migrateChannelInstances");
    launch();
    EXPECT_EQ(calls.get(),
              (std::vector<std::string>{"diagnostics", "openDatabase", "renameLegacyChannelTypes",
                                        "migrateChannelInstances", "loadInstances", "publishing.start",
                                        "enrichment.start", "mirror.start"}));
    // The report marks the entry as an error in front of its text; the system log, checked next,
    // holds the bare message and the category.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "🔴 Channel migration/backfill failed: migrateChannelInstances broke"}));
    const auto systemLog = diagnostics.systemLogEntries();
    ASSERT_FALSE(systemLog.empty());
    EXPECT_EQ(systemLog.back().message, "Channel migration/backfill failed: migrateChannelInstances broke");
    EXPECT_EQ(systemLog.back().category, MainDelegate::category);
}

TEST_F(MainDelegateTest, AFailedRegistryLoadKeepsEveryServiceDown) {
    failing.insert("loadInstances");
    defaults->set(MainDelegate::startListeningOnLaunchKey, true);
    // No service flag was set, so the terminate stops recognition alone, and listening did not
    // start although its setting is on.
    launch().applicationWillTerminate();
    EXPECT_EQ(calls.get(),
              (std::vector<std::string>{"diagnostics", "openDatabase", "renameLegacyChannelTypes",
                                        "migrateChannelInstances", "backfillMissingConfigKeys",
                                        "backfillKeychainCredentials", "loadInstances", "recognition.stop"}));
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"🔴 Failed to load channel instances: loadInstances broke"}));

    // Without the launch's observer the setting starts nothing either.
    defaults->set(ShazamMirrorToggleObserver::settingKey, true);
    // The drain gives a delivery its chance to run; the last call staying the same shows that
    // nobody was observing.
    mainQueue().drain();
    EXPECT_EQ(calls.get().back(), "recognition.stop");
}

TEST_F(MainDelegateTest, TheMirrorFollowsItsSettingAfterLaunch) {
    auto& app = launch();
    // Each change is drained on its own. Two changes in one go would both be delivered with the
    // later value, and the stop would be missing.
    defaults->set(ShazamMirrorToggleObserver::settingKey, false);
    mainQueue().drain();
    defaults->set(ShazamMirrorToggleObserver::settingKey, true);
    mainQueue().drain();
    app.applicationWillTerminate();
    // The restart runs on a task of its own, yet it stands before "publishing.stop" because the
    // terminate ends that task before it stops the services. The second "mirror.stop" comes from
    // the terminate itself.
    EXPECT_EQ(calls.get(), plus(launchSteps, {"mirror.stop", "mirror.start", "publishing.stop",
                                              "enrichment.stop", "mirror.stop", "recognition.stop"}));
}

TEST_F(MainDelegateTest, TheWelcomeWindowComesAloneOnTheFirstLaunch) {
    // History is on and the microphone is missing, so without the rule for first launches two
    // other windows would be due. One pending delay and one opened window show that Welcome
    // replaces both.
    defaults->remove(MainDelegate::hasSeenWelcomeWindowKey);
    defaults->set(MainDelegate::showHistoryOnAppLaunchKey, true);
    microphone = false;
    launch();
    advance(1000ms, 1);
    EXPECT_EQ(opened, (decltype(opened){{"welcome", 600ms}}));
    // The tab is still the default one, since the launch returned before it checked the
    // permissions.
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::settings);
    EXPECT_TRUE(DockIcon::isEnabled());
}

TEST_F(MainDelegateTest, LaterLaunchesShowHistory) {
    // With the setting absent, History opens by default after its 500 ms.
    defaults->remove(MainDelegate::showHistoryOnAppLaunchKey);
    launch();
    advance(1000ms, 1);
    EXPECT_EQ(opened, (decltype(opened){{"history", 500ms}}));
}

TEST_F(MainDelegateTest, MissingAccessOpensSettingsOnThePermissionsTab) {
    defaults->set(MainDelegate::showHistoryOnAppLaunchKey, true);
    // One missing permission is enough, although the microphone is allowed.
    catalogue = false;
    launch();
    // Checked before the clock moves: the tab is selected at launch, not when Settings opens.
    EXPECT_EQ(SelectedSettingsTab::get(), SettingsTabID::permissions);
    advance(1000ms, 2);
    EXPECT_EQ(opened, (decltype(opened){{"history", 500ms}, {"settings", 700ms}}));
}

TEST_F(MainDelegateTest, WithoutHistoryTheDockIconFollowsTheVisibleWindows) {
    // Shown first, so that the final check proves the launch hid it. No window is visible and none
    // is due.
    DockIcon::show();
    launch();
    advance(1000ms, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(DockIcon::isEnabled());
}

TEST_F(MainDelegateTest, AHiddenLaunchOpensNothing) {
    // Welcome would be due in a visible launch; a hidden one opens nothing but still runs the
    // whole data sequence.
    defaults->remove(MainDelegate::hasSeenWelcomeWindowKey);
    launch(true);
    advance(1000ms, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(calls.get(), launchSteps);
}

TEST_F(MainDelegateTest, TerminatingBeforeTheWindowsAreDueOpensNone) {
    defaults->set(MainDelegate::showHistoryOnAppLaunchKey, true);
    // History was scheduled but its delay had not passed. The terminate drops the waiting tasks,
    // so moving the clock opens nothing.
    launch().applicationWillTerminate();
    advance(1000ms, 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainDelegateTest, ReopenWithoutVisibleWindowHidesTheDockIcon) {
    // No launch is needed, as reopening depends only on the visible windows and the dock icon.
    delegate.emplace();
    DockIcon::show();
    anyWindowVisible = true;
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(DockIcon::isEnabled());
    anyWindowVisible = false;
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_FALSE(DockIcon::isEnabled());
}

TEST_F(MainDelegateTest, URLsGoToTheRouterOfTheirHost) {
    std::vector<std::string> received;
    platform::DependencyScope callbacks([&received](platform::DependencyValues& values) {
        // The two login services are reached in different ways: this one through a client, the
        // other through an event on the bus, observed below. Both add to one list, so their order
        // is checked too.
        values.set<OAuthCallbackClientKey>(
            {.spotify = [&received](const std::string& url) { received.push_back("spotify " + url); }});
    });
    const auto activityPubLogin = platform::EventBus::shared().observe(
        std::string(AppEvents::activityPubOAuthCallback), platform::Delivery::postingThread,
        [&received](const platform::Event& event) {
            received.push_back("activitypub " + std::any_cast<std::string>(event.userInfo.at("callbackURL")));
        });
    delegate.emplace();
    // Of the seven URLs three have a known host. The others are dropped for an unknown host, an
    // empty one or text that is no URL, and leave no trace in the log.
    delegate->openURLs({"orvell://oauth/activitypub?code=abc&state=s",
                        "orvell://elsewhere/activitypub?code=x", "orvell://widget/open?trackID=not-a-uuid",
                        "orvell://oauth/spotify?error=access_denied", "https://example.org/open?trackID=x",
                        "orvell:///spotify", "not a url"});
    mainQueue().drain();
    EXPECT_EQ(received, (std::vector<std::string>{"activitypub orvell://oauth/activitypub?code=abc&state=s",
                                                  "spotify orvell://oauth/spotify?error=access_denied"}));
    // The logged paths come without their queries. The widget URL reaches its router, which
    // reports the malformed ID; that line stands last, after the routing of a later URL.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "Routing a URL to \"oauth\" with path \"/activitypub\"",
                              "Routing a URL to \"widget\" with path \"/open\"",
                              "Routing a URL to \"oauth\" with path \"/spotify\"",
                              "🔴 Invalid track ID format: not-a-uuid",
                          }));
}

} // namespace
} // namespace orvell
