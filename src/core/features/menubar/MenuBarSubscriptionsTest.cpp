/*
 * Runs MenuBarFeature in a TestStore against fake services, to check which actions its
 * subscriptions deliver and that they end. The fixture installs clients that read its own fields,
 * so a test changes a field, calls change() on the matching Observed and receives the resulting
 * action. Instance rows come through a channel, and the settings and the configuration state are
 * real objects. The order of the first receives mirrors the order in which the observing effect
 * sends the current values.
 */
#include "core/features/menubar/MenuBarFeature.h"

#include "core/events/AppEvents.h"
#include "core/features/menubar/testing/CallRecorder.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using Feature = MenuBarFeature;
using State = Feature::State;
using Callback = platform::StoreObservation::Callback;

// A service state on the main queue that can be changed and tells whether it is still observed.
struct Observed {
    // The callback is handed to the returned observation, while only a weak reference stays here.
    // Once that observation is dropped the reference expires, and this is how isObserved() notices
    // the end. A second call replaces the reference, so only the latest observer is followed.
    platform::StoreObservation observe(Callback changed) {
        auto callback = std::make_shared<Callback>(std::move(changed));
        observer = callback;
        return platform::StoreObservation(callback);
    }

    void change() const {
        // Locking keeps the callback alive while it runs. After the subscription has ended this
        // does nothing.
        if (const auto callback = observer.lock()) (*callback)();
    }

    bool isObserved() const { return !observer.expired(); }

    std::weak_ptr<Callback> observer;
};

class MenuBarSubscriptionsTest : public ::testing::Test {
protected:
    std::size_t pendingMainQueueJobs() {
        // The cast to a reference throws if the shared queue is not a ManualMainQueue, so a test
        // with the wrong queue fails instead of counting nothing.
        return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).pendingCount();
    }

    // As the Channels window does, off the main queue.
    void announceConfigurationChange() {
        // Joined at once, so the notification has been made by the time this returns.
        std::thread([this] { configurationState->notifyConfigurationChanged(); }).join();
    }

    // The fake clients read this and the next three fields on every call and do not watch them, so
    // a new value stays unnoticed until change() is called on the matching Observed below.
    MusicRecognitionStatus recognition{.isListening = true, .statusText = "Listening"};
    std::set<ChannelInstanceID> broken{ChannelInstanceID{"maloja"}};
    std::optional<std::string> version = "2.1";
    std::optional<std::string> shortcut = "Ctrl+Shift+R";
    Observed recognitionState, healthState, updateState, shortcutState;
    testing::CallRecorder shortcutNames;
    // Shared with the registry's stream, which waits on it: no rows arrive until a test sends
    // some.
    std::shared_ptr<platform::AsyncChannel<ChannelInstanceList>> instanceRows =
        std::make_shared<platform::AsyncChannel<ChannelInstanceList>>();
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    std::shared_ptr<ChannelConfigurationState> configurationState;
    // Has to stay the last field. Its function uses the fields above and assigns
    // configurationState, and fields are initialised in the order of their declaration, so one
    // declared later would not exist yet.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto recognitionService = MusicRecognitionServiceClientKey::testValue();
        recognitionService.status = [this] { return recognition; };
        recognitionService.observe = [this](Callback changed) {
            return recognitionState.observe(std::move(changed));
        };
        values.set<MusicRecognitionServiceClientKey>(recognitionService);
        values.set<ChannelHealthServiceClientKey>(ChannelHealthServiceClient{
            .brokenInstances = [this] { return broken; },
            .observe = [this](Callback changed) { return healthState.observe(std::move(changed)); },
            .lastErrors = {},
        });
        auto updates = TollvaneControllerClientKey::testValue();
        updates.updateStatus = [this] {
            // No version stands for no update: the default status is returned, which the test
            // expects after version.reset().
            return version ? MenuBarUpdateStatus::installable(*version) : MenuBarUpdateStatus{};
        };
        updates.observe = [this](Callback changed) { return updateState.observe(std::move(changed)); };
        values.set<TollvaneControllerClientKey>(updates);
        values.set<GlobalShortcutClientKey>(GlobalShortcutClient{
            .shortcut =
                [this](const std::string& name) {
                    // Records the name asked for, so that a test can check both which shortcut was
                    // read and how often.
                    shortcutNames.record(name);
                    return shortcut;
                },
            .observe = [this](Callback changed) { return shortcutState.observe(std::move(changed)); },
        });
        auto registry = ChannelRegistryKey::testValue();
        registry.observeInstances = [rows = instanceRows] {
            return AsyncStream<ChannelInstanceList>([rows](std::stop_token stop) { return rows->next(stop); },
                                                    nullptr);
        };
        values.set<ChannelRegistryKey>(registry);
        // Built on the same registry that the feature is given, and kept in a field so that
        // announceConfigurationChange() reaches the very object the effect observes.
        configurationState = std::make_shared<ChannelConfigurationState>(registry);
        values.set<ChannelConfigurationStateKey>(configurationState);
        values.set<platform::UserDefaultsKey>(settings);
    }};
};

TEST_F(MenuBarSubscriptionsTest, CurrentValuesArriveAtOnceThenEveryChangeUntilTheSubscriptionsStop) {
    // Set before the services are observed, so it has to arrive as a current value and not as a
    // change.
    settings->set(Feature::lbCompatibleDisplayNameKey, "Home LB");
    const ChannelInstanceList rows{{.instanceID = {"maloja"}, .channelType = ChannelType::maloja}};
    platform::TestStore<Feature> store(State{});

    store.send(Feature::StartObservingServices{});
    store.receive(Feature::RecognitionChanged{recognition},
                  [&](State& state) { state.recognition = recognition; });
    store.receive(Feature::BrokenInstancesChanged{broken},
                  [&](State& state) { state.brokenInstances = broken; });
    store.receive(Feature::UpdateStatusChanged{MenuBarUpdateStatus::installable("2.1")},
                  [](State& state) { state.updateStatus = MenuBarUpdateStatus::installable("2.1"); });
    store.receive(Feature::RecognizeNowShortcutChanged{"Ctrl+Shift+R"},
                  [](State& state) { state.recognizeNowShortcut = "Ctrl+Shift+R"; });
    store.receive(Feature::LBCompatibleDisplayNameChanged{"Home LB"},
                  [](State& state) { state.lbCompatibleDisplayName = "Home LB"; });
    // The rows are sent only now, after the five current values, because the effect turns to the
    // registry once its other subscriptions stand.
    instanceRows->send(rows);
    store.receive(Feature::ChannelInstancesChanged{rows},
                  [&](State& state) { state.channelInstances = rows; });

    // The field is changed before the observer is told, since the effect reads the status when it
    // is notified.
    recognition = {.isListening = true, .isRecognizing = true, .statusText = "Recognizing…"};
    recognitionState.change();
    store.receive(Feature::RecognitionChanged{recognition},
                  [&](State& state) { state.recognition = recognition; });
    broken.clear();
    healthState.change();
    store.receive(Feature::BrokenInstancesChanged{}, [](State& state) { state.brokenInstances.clear(); });
    version.reset();
    updateState.change();
    store.receive(Feature::UpdateStatusChanged{}, [](State& state) { state.updateStatus = {}; });
    shortcut.reset();
    shortcutState.change();
    store.receive(Feature::RecognizeNowShortcutChanged{},
                  [](State& state) { state.recognizeNowShortcut.reset(); });
    // A number in place of a text must arrive as an empty name, not as an error or as the old
    // name.
    settings->set(Feature::lbCompatibleDisplayNameKey, 7);
    store.receive(Feature::LBCompatibleDisplayNameChanged{""},
                  [](State& state) { state.lbCompatibleDisplayName.clear(); });
    // The notification comes from another thread, and the first one raises the version from 0 to
    // 1.
    announceConfigurationChange();
    store.receive(Feature::ChannelConfigurationChanged{},
                  [](State& state) { state.channelConfigurationVersion = 1; });
    // An empty list is a valid state of the registry: it clears the rows and does not end the
    // stream.
    instanceRows->send({});
    store.receive(Feature::ChannelInstancesChanged{}, [](State& state) { state.channelInstances.clear(); });

    store.send(Feature::StopObservingServices{});
    // The fake services hold only weak references, so each one has expired only if stopping has
    // released the observation.
    for (const auto* observed : {&recognitionState, &healthState, &updateState, &shortcutState})
        EXPECT_FALSE(observed->isObserved());
    // These three changes come after the stop. No receive accounts for them, so an action sent by
    // a surviving subscription would be left over when the store finishes.
    settings->set(Feature::lbCompatibleDisplayNameKey, "Other LB");
    announceConfigurationChange();
    instanceRows->send(rows);
    store.finish();
    // One reading for the current value and one for the change; a third would mean a needless or
    // late notification.
    EXPECT_EQ(shortcutNames.calls(), (std::vector<std::string>{"recognizeNow", "recognizeNow"}));
}

TEST_F(MenuBarSubscriptionsTest, AppearingLoadsTheListAndStartsEveryTriggerAndDisappearingEndsThem) {
    // Laid over the fixture's dependencies to make the load of recent tracks throw. The triggers
    // and the observation must start all the same.
    platform::DependencyScope failingLoad([](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchRecentListensWithContext = [](std::int64_t) -> std::vector<TrackWithContext> {
            throw std::runtime_error("database is locked");
        };
        values.set<RecognitionPersistenceKey>(persistence);
    });
    platform::TestStore<Feature> store(State{});
    // The test looks at which effects start and end, so it need not state every change of state or
    // receive every action.
    store.setExhaustivity(platform::Exhaustivity::off);

    store.send(Feature::Appeared{});
    store.receive(Feature::LoadRecentTracks{});
    store.receive(Feature::StartRefreshTriggers{});
    store.receive(Feature::StartObservingServices{});
    // This is the last of the current values, so the recognition status and the update status
    // checked next have already been delivered.
    store.receive<Feature::LBCompatibleDisplayNameChanged>();
    EXPECT_TRUE(recognitionState.isObserved());
    EXPECT_EQ(store.state().updateStatus, MenuBarUpdateStatus::installable("2.1"));

    store.send(Feature::Disappeared{});
    // Discards the actions that the test did not name before it looks for new ones.
    store.skipReceivedActions();
    EXPECT_FALSE(recognitionState.isObserved());
    // A refresh handler runs on the posting thread and sends at once, so a subscription still
    // alive for this event would leave a job waiting on the main queue.
    platform::EventBus::shared().post(AppEvents::trackRecognized());
    EXPECT_EQ(pendingMainQueueJobs(), 0u);
}

} // namespace
} // namespace orvell
