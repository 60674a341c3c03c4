#include "core/features/history/ShazamImportFeature.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace orvell {
namespace {

using Feature = ShazamImportFeature;
using State = Feature::State;
using Summary = ShazamImportClient::ImportSummary;

// Member order matters: the settings are declared before the dependency scope, whose setup lambda
// reads them, and members are initialised in declaration order.
class ShazamImportFeatureTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaultsKey::testValue();
    // What each run of the import does; the runs seen so far with the settings they found.
    std::function<Summary(const ShazamImportClient::Progress&, std::stop_token)> run;
    // Each pair is the scrobble setting, then the mirror setting, with an unset one noted as
    // false.
    std::vector<std::pair<bool, bool>> settingsSeenByRuns;
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::UserDefaultsKey>(settings);
        values.set<ShazamImportClientKey>(ShazamImportClient{
            .runImport = [this](const ShazamImportClient::Progress& progress, std::stop_token stop) {
                // Noted before `run` is called, so a run that throws is counted as well.
                settingsSeenByRuns.emplace_back(
                    settings->boolValue(Feature::scrobbleImportedKey).value_or(false),
                    settings->boolValue(Feature::mirrorNewKey).value_or(false));
                // `run` is looked up through the fixture at each call, so a test can replace it
                // between a first run and its retry.
                return run(progress, stop);
            }});
    }};

    // Keeps the optional, so that a setting never written differs from one written as false.
    std::optional<bool> setting(std::string_view key) const { return settings->boolValue(key); }
};

TEST_F(ShazamImportFeatureTest, OpensWithTheSettingsAndClosingFromTheSwitchesWritesNothing) {
    // Only one key is set, so the opening state shows both a stored value and the default for a
    // missing one.
    settings->set(Feature::mirrorNewKey, true);
    const auto opened = State::fromSettings(*settings);
    EXPECT_EQ(opened.phase,
              (Feature::Phase{Feature::ConfigState{.scrobbleImported = false, .mirrorNew = true}}));

    platform::TestStore<Feature> store(opened);
    // The lambda describes the change expected of the state. A send without one, like CloseTapped
    // below, expects none.
    store.send(Feature::ScrobbleToggleChanged{true},
               [](State& state) { std::get<Feature::ConfigState>(state.phase).scrobbleImported = true; });
    store.send(Feature::MirrorToggleChanged{false},
               [](State& state) { std::get<Feature::ConfigState>(state.phase).mirrorNew = false; });
    store.send(Feature::CloseTapped{});
    store.receive(Feature::Dismissed{});
    store.finish();

    // Neither switch reached the settings: the first key is still unset, and the second keeps its
    // true although the sheet had switched it off.
    EXPECT_EQ(setting(Feature::scrobbleImportedKey), std::nullopt);
    EXPECT_EQ(setting(Feature::mirrorNewKey), true);
}

TEST_F(ShazamImportFeatureTest, StartingWritesBothSettingsThenCountsEveryEntryUpToTheSummary) {
    const Summary summary{.totalSeen = 2, .tracksAdded = 1, .listensAdded = 1, .skippedDuplicates = 1};
    // Reports twice and then returns, which should arrive as two ticks followed by the completion.
    run = [&](const ShazamImportClient::Progress& progress, std::stop_token) {
        progress(1, 2);
        progress(2, 2);
        return summary;
    };
    const Feature::ConfigState config{.scrobbleImported = true, .mirrorNew = true};
    platform::TestStore<Feature> store(State{config});

    // The counter starts at 0 of 0, the defaults of the progress state, until the first tick.
    store.send(Feature::StartTapped{},
               [&](State& state) { state.phase = Feature::ProgressState{.configCopy = config}; });
    store.receive(Feature::ProgressTick{1, 2}, [](State& state) {
        auto& progress = std::get<Feature::ProgressState>(state.phase);
        progress.processed = 1;
        progress.total = 2;
    });
    // Only `processed` is changed because the total is already 2 from the first tick.
    store.receive(Feature::ProgressTick{2, 2},
                  [](State& state) { std::get<Feature::ProgressState>(state.phase).processed = 2; });
    store.receive(Feature::ImportCompleted{summary}, [&](State& state) {
        state.phase = Feature::ResultState{.outcome = summary, .configCopy = config};
    });
    store.finish();

    // One run, which found both settings already true although the test never set them itself.
    EXPECT_EQ(settingsSeenByRuns, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

TEST_F(ShazamImportFeatureTest, AFailureShowsItsMessageAndARetryStartsAgainWithTheSameSettings) {
    run = [](const ShazamImportClient::Progress&, std::stop_token) -> Summary {
        throw std::runtime_error("Reading the Shazam library failed: disk I/O error.");
    };
    const Feature::ConfigState config{.scrobbleImported = true, .mirrorNew = false};
    platform::TestStore<Feature> store(State{config});
    store.send(Feature::StartTapped{},
               [&](State& state) { state.phase = Feature::ProgressState{.configCopy = config}; });
    // Same text as the exception above, since what() is passed on unchanged.
    const Feature::Failure failure{"Reading the Shazam library failed: disk I/O error."};
    store.receive(Feature::ImportCompleted{failure}, [&](State& state) {
        state.phase = Feature::ResultState{.outcome = failure, .configCopy = config};
    });

    // Someone switched the settings meanwhile; the retry writes the import's own again.
    settings->set(Feature::scrobbleImportedKey, false);
    settings->set(Feature::mirrorNewKey, true);
    // The second run succeeds, so the retry is seen to leave the failure behind.
    run = [](const ShazamImportClient::Progress&, std::stop_token) { return Summary{}; };
    store.send(Feature::RetryTapped{},
               [&](State& state) { state.phase = Feature::ProgressState{.configCopy = config}; });
    store.receive(Feature::ImportCompleted{Summary{}}, [&](State& state) {
        state.phase = Feature::ResultState{.outcome = Summary{}, .configCopy = config};
    });
    store.finish();

    // Had the retry not written the configuration again, the second pair would be {false, true},
    // the values set in between.
    EXPECT_EQ(settingsSeenByRuns, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
}

TEST_F(ShazamImportFeatureTest, CancellingStopsTheImportKeepsTheSettingsAndOnlyDismisses) {
    std::mutex mutex;
    // The `_any` variant is needed for the wait that takes a stop token.
    std::condition_variable_any started;
    bool running = false;
    run = [&](const ShazamImportClient::Progress& progress, std::stop_token stop) -> Summary {
        progress(1, 100);
        // The lock is held from here until the wait releases it, so once the test sees `running`
        // as true the import is already waiting.
        std::unique_lock lock(mutex);
        running = true;
        started.notify_all();
        // The predicate is never true, so this returns only when a stop is requested. An import
        // that is not cancelled would hang here.
        started.wait(lock, stop, [] { return false; });
        throw platform::CancellationError();
    };
    const Feature::ConfigState config{.scrobbleImported = false, .mirrorNew = true};
    platform::TestStore<Feature> store(State{config});
    store.send(Feature::StartTapped{},
               [&](State& state) { state.phase = Feature::ProgressState{.configCopy = config}; });
    // The tick is consumed first, so that the only action left to expect after the cancel is
    // Dismissed.
    store.receive(Feature::ProgressTick{1, 100}, [](State& state) {
        auto& progress = std::get<Feature::ProgressState>(state.phase);
        progress.processed = 1;
        progress.total = 100;
    });
    {
        // Makes sure the cancel meets an import in full run. The predicate covers the case where
        // the notification came before this wait began.
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return running; });
    }
    store.send(Feature::CancelTapped{});
    // No completion follows: the cancellation error thrown by the import is swallowed by the
    // effect.
    store.receive(Feature::Dismissed{});
    store.finish();

    // False and not unset: the start wrote both settings, and cancelling does not take them back.
    EXPECT_EQ(setting(Feature::scrobbleImportedKey), false);
    EXPECT_EQ(setting(Feature::mirrorNewKey), true) << "a mirror switched on at the start stays on";
}

TEST_F(ShazamImportFeatureTest, ActionsOutsideTheirPhaseChangeNothingAndStartNothing) {
    const Feature::ConfigState config{.scrobbleImported = true, .mirrorNew = true};
    // Pairs a phase with an action that belongs to another one. The payloads differ from what the
    // state holds, for example a toggle to false against a configuration of true, so an action
    // wrongly applied would show as a change.
    const std::vector<std::pair<State, Feature::Action>> cases{
        {State{Feature::ProgressState{.configCopy = config}}, Feature::StartTapped{}},
        {State{Feature::ResultState{.outcome = Summary{}, .configCopy = config}}, Feature::StartTapped{}},
        {State{config}, Feature::RetryTapped{}},
        {State{Feature::ProgressState{.configCopy = config}}, Feature::RetryTapped{}},
        {State{config}, Feature::ProgressTick{1, 2}},
        {State{Feature::ResultState{.outcome = Summary{}, .configCopy = config}},
         Feature::ProgressTick{1, 2}},
        {State{config}, Feature::ImportCompleted{Summary{}}},
        {State{Feature::ResultState{.outcome = Summary{}, .configCopy = config}},
         Feature::ImportCompleted{Feature::Failure{"late"}}},
        {State{Feature::ProgressState{.configCopy = config}}, Feature::ScrobbleToggleChanged{false}},
        {State{Feature::ResultState{.outcome = Summary{}, .configCopy = config}},
         Feature::MirrorToggleChanged{false}},
    };
    // Each case gets its own store, so none can affect the next. Sending without a lambda expects
    // an unchanged state, and finishing without a receive expects no action in return.
    for (const auto& [state, action] : cases) {
        platform::TestStore<Feature> store(state);
        store.send(action);
        store.finish();
    }
    // `run` is not assigned in this test, but a run started by mistake would still be noted here
    // before calling it.
    EXPECT_TRUE(settingsSeenByRuns.empty());
    // An unset key shows that no start got as far as writing the settings.
    EXPECT_EQ(setting(Feature::scrobbleImportedKey), std::nullopt);
}

} // namespace
} // namespace orvell
