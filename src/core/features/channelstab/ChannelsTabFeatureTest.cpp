/*
 * Drives the channels tab reducer through a test store and checks the state changes, the actions
 * its effects send back, and what reached the registry, the user defaults and the shared values. A
 * fake registry keeps the rows in memory and records the changes it accepts, so a test can compare
 * the calls and their order. Tests fill registry.rows first and call loaded() after that, because
 * loaded() copies the rows as they are at that moment. Effects may run off the test thread, so the
 * fake guards its rows and calls with a mutex, and tests wait for an effect's action or for
 * finish() before they look at the results.
 */
#include "core/features/channelstab/ChannelsTabFeature.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using Feature = ChannelsTabFeature;
using State = Feature::State;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// isEnabled and config keep their defaults; the tests below count on such a row being disabled and
// having an empty config.
ChannelInstance instance(const std::string& id, ChannelType type, const std::string& name,
                         int sortOrder = 0) {
    return {.instanceID = {id}, .channelType = type, .displayName = name, .sortOrder = sortOrder};
}

// The registry's rows in memory, with calls recorded and failures on request. Thread-safe.
class FakeRegistry {
public:
    std::vector<ChannelInstance> rows;
    std::vector<std::string> calls;
    // Runs at the start of updateInstance, before the mutex is taken, so a hook that blocks holds
    // up that one save and leaves the other registry calls free.
    std::function<void(const ChannelInstance&)> beforeUpdate = [](const ChannelInstance&) {};
    // Both failure switches are tested before rows or calls change, so a failed call leaves the
    // stored row as it was and adds nothing to calls.
    bool failUpdates = false;
    bool failSetEnabled = false;
    std::mutex mutex;

    // The closures that touch rows or calls capture this, so the fake must outlive every client
    // made from it. Each takes the mutex itself; calling one while holding the mutex would
    // deadlock.
    ChannelRegistry client() {
        auto registry = ChannelRegistryKey::testValue();
        registry.waitUntilReady = [](std::stop_token) {};
        registry.allChannelInstances = [this] {
            const std::lock_guard lock(mutex);
            return rows;
        };
        registry.addInstance = [this](ChannelType type, const std::string& name,
                                      const ChannelInstance::Configuration&) {
            const std::lock_guard lock(mutex);
            for (const auto& row : rows) {
                // Only lbCompatible may have several rows. For the other types the raw value is
                // the whole id, so two rows of one type would share it.
                if (row.channelType == type && type != ChannelType::lbCompatible)
                    throw ChannelRegistryError(ChannelRegistryError::SingletonAlreadyExists{type});
            }
            // The number is the row count before the new row goes in: with one row stored, the
            // next id is lbCompatible:0001 and its sortOrder is 1.
            const ChannelInstanceID id{type == ChannelType::lbCompatible
                                           ? "lbCompatible:000" + std::to_string(rows.size())
                                           : std::string(rawValue(type))};
            rows.push_back({.instanceID = id,
                            .channelType = type,
                            .displayName = name,
                            .sortOrder = static_cast<int>(rows.size())});
            calls.push_back("add " + id.rawValue + " " + name);
            return id;
        };
        registry.removeInstance = [this](const ChannelInstanceID& id, bool data) {
            const std::lock_guard lock(mutex);
            std::erase_if(rows, [&](const ChannelInstance& row) { return row.instanceID == id; });
            calls.push_back("remove " + id.rawValue + (data ? " with data" : ""));
        };
        registry.updateInstance = [this](const ChannelInstance& updated) {
            beforeUpdate(updated);
            const std::lock_guard lock(mutex);
            if (failUpdates) throw std::runtime_error("disk full");
            for (auto& row : rows) {
                if (row.instanceID == updated.instanceID) row = updated;
            }
            calls.push_back("update " + updated.instanceID.rawValue);
        };
        registry.setEnabled = [this](const ChannelInstanceID& id, bool isEnabled) {
            const std::lock_guard lock(mutex);
            if (failSetEnabled) throw std::runtime_error("database is locked");
            for (auto& row : rows) {
                if (row.instanceID == id) row.isEnabled = isEnabled;
            }
            calls.push_back(std::string(isEnabled ? "enable " : "disable ") + id.rawValue);
        };
        registry.loadInstances = [this] {
            const std::lock_guard lock(mutex);
            calls.push_back("load");
        };
        registry.regenerateAllExportFiles = [this] {
            const std::lock_guard lock(mutex);
            calls.push_back("regenerate");
        };
        return registry;
    }

    std::vector<std::string> recordedCalls() {
        const std::lock_guard lock(mutex);
        return calls;
    }
    // The id must be among the rows, since the iterator found is dereferenced directly. Returns a
    // copy, so the caller can read it without the mutex.
    ChannelInstance row(const std::string& id) {
        const std::lock_guard lock(mutex);
        return *std::ranges::find(rows, ChannelInstanceID{id}, &ChannelInstance::instanceID);
    }
};

class ChannelsTabFeatureTest : public ::testing::Test {
protected:
    ChannelsTabFeatureTest() { diagnostics.start(); }

    Feature feature() {
        Feature feature;
        feature.registry = registry.client();
        feature.configurationState = std::make_shared<ChannelConfigurationState>(feature.registry);
        // The sort order is stored through persistence and not through the registry, yet it is
        // recorded in registry.calls too, so that one list shows both. The ids are written in the
        // order given, as in "sortOrder maloja files lastfm".
        feature.persistence.updateSortOrder = [this](const std::vector<ChannelInstanceID>& ids) {
            const std::lock_guard lock(registry.mutex);
            std::string call = "sortOrder";
            for (const auto& id : ids)
                call += " " + id.rawValue;
            registry.calls.push_back(call);
        };
        return feature;
    }

    // Gives the state of a finished load without running one. The selection is not checked against
    // the rows, so a test can name an id that is not listed.
    State loaded(std::optional<std::string> selection = std::nullopt) {
        State state;
        state.instances = registry.rows;
        if (selection) state.selection = ChannelInstanceID{*selection};
        return state;
    }

    std::vector<std::string> diagnosticTexts() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.entries())
            texts.push_back(entry.text);
        return texts;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    FakeRegistry registry;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    std::shared_ptr<platform::SharedValues> shared = std::make_shared<platform::SharedValues>();
    // Has to stay below defaults and shared: members are initialized in declaration order, and the
    // closure reads both. They are destroyed in reverse, so the scope ends while the two still
    // exist.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::UserDefaultsKey>(defaults);
        values.set<platform::SharedValuesKey>(shared);
    }};
};

TEST_F(ChannelsTabFeatureTest, OnlyTheNewestLoadDelivers) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm")};
    std::mutex gate;
    std::condition_variable_any bothWaiting;
    int waits = 0;
    auto feature = this->feature();
    // Neither load reads the list before both have begun, whichever thread comes first; the older
    // one is cancelled by then, so only the newer may deliver.
    feature.registry.waitUntilReady = [&](std::stop_token stop) {
        std::unique_lock lock(gate);
        ++waits;
        bothWaiting.notify_all();
        // Returns when both loads are counted or when this load's stop is requested, so a
        // cancelled load does not stay blocked here while waits is still 1.
        bothWaiting.wait(lock, stop, [&] { return waits == 2; });
    };
    platform::TestStore<Feature> store(State{}, feature);
    store.send(Feature::OnAppear{});
    store.send(Feature::OnAppear{});
    store.receive(Feature::InstancesLoaded{registry.rows},
                  [&](State& state) { state.instances = registry.rows; });
    store.finish();
    std::lock_guard lock(gate);
    // Two waits show that the older load had begun, so its missing InstancesLoaded comes from
    // being cancelled and not from never having started.
    EXPECT_EQ(waits, 2);
}

TEST_F(ChannelsTabFeatureTest, LoadingAListWithoutTheSelectionClearsIt) {
    // initialState() takes the selection from the shared values, so the id is put there before the
    // store is made. The load must then clear both places, or the next start would pick up an id
    // that is not in the list.
    shared->set(Feature::selectionKey, std::string("maloja"));
    platform::TestStore<Feature> store(Feature::initialState(), feature());
    EXPECT_EQ(store.state().selection, ChannelInstanceID{"maloja"});
    const std::vector list{instance("lastfm", ChannelType::lastfm, "Last.fm")};
    store.send(Feature::InstancesLoaded{list}, [&](State& state) {
        state.instances = list;
        state.selection.reset();
    });
    EXPECT_FALSE(shared->stringValue(Feature::selectionKey).has_value());
}

TEST_F(ChannelsTabFeatureTest, SelectingClearsTheFieldMessagesAndSharesTheSelection) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm")};
    // lastfm is selected already, so the cleared messages are the only state change. loaded() does
    // not write the shared value, so the one checked at the end must come from Select.
    auto state = loaded("lastfm");
    state.displayNameError = "dup";
    state.baseURLError = "bad";
    platform::TestStore<Feature> store(state, feature());
    store.send(Feature::Select{ChannelInstanceID{"lastfm"}}, [](State& state) {
        state.displayNameError.reset();
        state.baseURLError.reset();
    });
    EXPECT_EQ(shared->stringValue(Feature::selectionKey), "lastfm");
}

TEST_F(ChannelsTabFeatureTest, AddingNamesTheInstanceSelectsItAndRegeneratesExports) {
    // The stored row already has the name ListenBrainz-compatible, so the new one is expected to
    // get the suffix 2.
    registry.rows = {instance("lbCompatible:AAAA", ChannelType::lbCompatible, "ListenBrainz-compatible")};
    platform::TestStore<Feature> store(loaded(), feature());
    store.send(Feature::AddInstance{ChannelType::lbCompatible});
    store.receive(Feature::InstanceAdded{ChannelInstanceID{"lbCompatible:0001"}});
    // The reloaded list comes before the selection: a list that lacks the selected id clears the
    // selection, so the new row has to be in the state first.
    store.receive<Feature::InstancesLoaded>([&](State& state) { state.instances = registry.rows; });
    store.receive(Feature::Select{ChannelInstanceID{"lbCompatible:0001"}},
                  [](State& state) { state.selection = ChannelInstanceID{"lbCompatible:0001"}; });
    store.finish();
    EXPECT_THAT(registry.recordedCalls(),
                ElementsAre("add lbCompatible:0001 ListenBrainz-compatible 2", "regenerate"));
    EXPECT_FALSE(registry.row("lbCompatible:0001").isEnabled);
}

TEST_F(ChannelsTabFeatureTest, AddingASecondSingleInstanceTypeOnlyLogs) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm")};
    {
        platform::TestStore<Feature> store(loaded(), feature());
        // The fake throws SingletonAlreadyExists because a lastfm row is there. No action comes
        // back and the state stays as it is; the log entry is the only sign.
        store.send(Feature::AddInstance{ChannelType::lastfm});
    }
    EXPECT_THAT(diagnosticTexts(), testing::Contains(HasSubstr("Failed to add instance")));
    EXPECT_EQ(registry.rows.size(), 1u);
}

TEST_F(ChannelsTabFeatureTest, DeletingTheMiddleInstanceSelectsTheNextAndClearsTheEnabledList) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm", 0),
                     instance("maloja", ChannelType::maloja, "Maloja", 1),
                     instance("files", ChannelType::files, "Local Files", 2)};
    // maloja is listed twice to show that deleting takes out every occurrence and keeps the other
    // entries.
    defaults->set("enabledChannels", std::vector<std::string>{"maloja", "files", "maloja"});
    platform::TestStore<Feature> store(loaded("maloja"), feature());
    store.send(Feature::RequestDelete{}, [&](State& state) { state.deleteConfirmation = registry.rows[1]; });
    store.send(Feature::ConfirmDelete{true}, [](State& state) { state.deleteConfirmation.reset(); });
    EXPECT_EQ(defaults->stringArrayValue("enabledChannels"), (std::vector<std::string>{"files"}));
    // The new list no longer holds maloja, so the reload drops the selection. The Select that
    // follows moves to files, the row after the deleted one.
    store.receive<Feature::InstancesLoaded>([&](State& state) {
        state.instances = registry.rows;
        state.selection.reset();
    });
    store.receive(Feature::Select{ChannelInstanceID{"files"}},
                  [](State& state) { state.selection = ChannelInstanceID{"files"}; });
    // The alert's dismissal after the button finds nothing pending.
    store.send(Feature::CancelDelete{});
    store.finish();
    EXPECT_THAT(registry.recordedCalls(), ElementsAre("remove maloja with data", "regenerate"));
}

TEST_F(ChannelsTabFeatureTest, ACancelBeforeTheConfirmationDeletesNothing) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm")};
    platform::TestStore<Feature> store(loaded("lastfm"), feature());
    store.send(Feature::RequestDelete{}, [&](State& state) { state.deleteConfirmation = registry.rows[0]; });
    store.send(Feature::CancelDelete{}, [](State& state) { state.deleteConfirmation.reset(); });
    // The cancel has already cleared the pending row, so the confirmation finds no instance to
    // delete: no state change and no registry call.
    store.send(Feature::ConfirmDelete{false});
    store.finish();
    EXPECT_TRUE(registry.recordedCalls().empty());
}

TEST_F(ChannelsTabFeatureTest, ReorderingRenumbersAndStoresTheNewOrder) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm", 0),
                     instance("maloja", ChannelType::maloja, "Maloja", 1),
                     instance("files", ChannelType::files, "Local Files", 2)};
    platform::TestStore<Feature> store(loaded(), feature());
    // The target counts positions before the move, so 3 means behind the last of three rows:
    // lastfm, maloja, files becomes maloja, files, lastfm, renumbered 0 to 2.
    store.send(Feature::Reorder{{0}, 3}, [](State& state) {
        std::rotate(state.instances.begin(), state.instances.begin() + 1, state.instances.end());
        for (int index = 0; index < 3; ++index)
            state.instances[index].sortOrder = index;
    });
    // Takes the last row to the front, which brings back the starting order. The index refers to
    // the list as the first move left it, where lastfm is at 2.
    store.send(Feature::Reorder{{2}, 0}, [](State& state) {
        std::rotate(state.instances.begin(), state.instances.begin() + 2, state.instances.end());
        for (int index = 0; index < 3; ++index)
            state.instances[index].sortOrder = index;
    });
    store.finish();
    EXPECT_EQ(store.state().instances[0].instanceID.rawValue, "lastfm");
    const auto calls = registry.recordedCalls();
    // Each call is looked for on its own, so the test leaves open in which order the two stores
    // reach the list.
    EXPECT_THAT(calls, testing::Contains("sortOrder maloja files lastfm"));
    EXPECT_THAT(calls, testing::Contains("sortOrder lastfm maloja files"));
}

TEST_F(ChannelsTabFeatureTest, EditsWithoutASelectionInTheListDoNothing) {
    registry.rows = {instance("lastfm", ChannelType::lastfm, "Last.fm")};
    // There are two ways to have nothing to edit: no selection at all, and a selected id that is
    // missing from the list. In both, the five sends must change no state, which is why they carry
    // no closure.
    for (const auto& selection : std::vector<std::optional<std::string>>{std::nullopt, "maloja"}) {
        platform::TestStore<Feature> store(loaded(selection), feature());
        store.send(Feature::SetEnabled{true});
        store.send(Feature::UpdateConfig{"autoPublish", "false"});
        store.send(Feature::UpdateBaseURL{"https://x.example"});
        store.send(Feature::UpdateDisplayName{"Mine"});
        store.send(Feature::RequestDelete{});
    }
    EXPECT_TRUE(registry.recordedCalls().empty());
    EXPECT_FALSE(defaults->contains("enabledChannels"));
}

TEST_F(ChannelsTabFeatureTest, EnablingStoresAnnouncesAndMirrorsTheEnabledList) {
    registry.rows = {instance("maloja", ChannelType::maloja, "Maloja")};
    platform::TestStore<Feature> store(loaded("maloja"), feature());
    store.send(Feature::SetEnabled{true}, [](State& state) { state.instances[0].isEnabled = true; });
    store.finish();
    EXPECT_THAT(registry.recordedCalls(), ElementsAre("enable maloja", "regenerate"));
    // No list was stored before and only maloja has a row, yet appleMusic and files are expected
    // as well, so the mirrored list is not made from the registry's rows alone.
    EXPECT_EQ(defaults->stringArrayValue("enabledChannels"),
              (std::vector<std::string>{"appleMusic", "files", "maloja"}));
}

TEST_F(ChannelsTabFeatureTest, AFailedEnableChangeReloadsTheStoredRowAndShowsTheError) {
    registry.rows = {instance("maloja", ChannelType::maloja, "Maloja")};
    registry.failSetEnabled = true;
    platform::TestStore<Feature> store(loaded("maloja"), feature());
    // The state switches on at once, before the store has been tried. When the fake throws, the
    // error arrives first and the reload then takes the row back to disabled.
    store.send(Feature::SetEnabled{true}, [](State& state) { state.instances[0].isEnabled = true; });
    store.receive<Feature::PersistenceFailed>(
        [](State& state) { state.persistenceError = "The change could not be saved: database is locked"; });
    store.receive<Feature::InstancesLoaded>([](State& state) { state.instances[0].isEnabled = false; });
    store.finish();
}

struct BaseURLCase {
    std::string typed;
    std::optional<std::string> stored; // nullopt: refused
};

TEST_F(ChannelsTabFeatureTest, BaseURLRule) {
    // Spaces and tabs around the input and slashes at its end are dropped, while letter case is
    // kept and the scheme matches in either case. Blank input is accepted and stored as empty. A
    // missing scheme, another scheme, a missing host or a line break at the end is refused; unlike
    // the tab in the first case, the line break is not trimmed away.
    const std::vector<BaseURLCase> cases{
        {"  https://scrobble.example/apis//\t", "https://scrobble.example/apis"},
        {"HTTP://Music.Example:8080", "HTTP://Music.Example:8080"},
        {"   ", ""},
        {"scrobble.example", std::nullopt},
        {"ftp://scrobble.example", std::nullopt},
        {"https://", std::nullopt},
        {"https://scrobble.example\n", std::nullopt},
    };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        // Every case starts with a fresh row, so its config is empty again and a value accepted in
        // an earlier case cannot pass for this one's result.
        registry.rows = {instance("lbCompatible:AAAA", ChannelType::lbCompatible, "Server")};
        // The planted value tells the outcomes apart: an accepted address replaces it, a refused
        // one leaves it standing.
        defaults->set("lbCompatible1BaseURL", std::string("old"));
        platform::TestStore<Feature> store(loaded("lbCompatible:AAAA"), feature());
        if (stored) {
            store.send(Feature::UpdateBaseURL{typed},
                       [&](State& state) { state.instances[0].config["baseURL"] = *stored; });
            store.receive(Feature::ConfigSaved{});
            store.finish();
            EXPECT_EQ(registry.row("lbCompatible:AAAA").config.at("baseURL"), *stored);
            EXPECT_EQ(defaults->stringValue("lbCompatible1BaseURL"), *stored);
        } else {
            store.send(Feature::UpdateBaseURL{typed},
                       [](State& state) { state.baseURLError = "Enter a valid http:// or https:// URL"; });
            store.finish();
            EXPECT_TRUE(registry.row("lbCompatible:AAAA").config.empty());
            EXPECT_EQ(defaults->stringValue("lbCompatible1BaseURL"), "old");
        }
    }
}

TEST_F(ChannelsTabFeatureTest, DisplayNameRule) {
    registry.rows = {instance("lbCompatible:AAAA", ChannelType::lbCompatible, "Home", 0),
                     instance("maloja", ChannelType::maloja, " My Server ", 1)};
    platform::TestStore<Feature> store(loaded("lbCompatible:AAAA"), feature());
    // Names are compared trimmed and without regard to case, so this input clashes with " My
    // Server " of the other row. The refused name is not put into the state.
    store.send(Feature::UpdateDisplayName{"  my SERVER"},
               [](State& state) { state.displayNameError = "Another instance already uses this name"; });
    // Trimmed, this is the row's own name, which does not count as a clash. The name in the state
    // stays Home, but the error goes and a save still runs.
    store.send(Feature::UpdateDisplayName{" Home "}, [](State& state) { state.displayNameError.reset(); });
    store.receive(Feature::ConfigSaved{});
    // Input of blanks alone trims to an empty name, which is accepted and also written to the
    // defaults.
    store.send(Feature::UpdateDisplayName{"\t"}, [](State& state) { state.instances[0].displayName = ""; });
    store.receive(Feature::ConfigSaved{});
    store.finish();
    EXPECT_EQ(registry.row("lbCompatible:AAAA").displayName, "");
    EXPECT_EQ(defaults->stringValue("lbCompatible1DisplayName"), "");
}

// Two quick edits: the first save is held up inside the registry; the second must wait for it
// and must not undo it, whichever reaches the registry first.
TEST_F(ChannelsTabFeatureTest, SavesOfOneInstanceRunInOrderAndWriteOnlyWhatChanged) {
    registry.rows = {instance("shortcuts", ChannelType::shortcuts, "Shortcuts")};
    std::mutex gate;
    std::condition_variable released;
    bool release = false;
    std::vector<std::string> order;
    registry.beforeUpdate = [&](const ChannelInstance& updated) {
        std::unique_lock lock(gate);
        // Only the first save matches, as it has autoWorkflow but not yet manualWorkflow. The wait
        // gives up gate while it sleeps, so a second save that wrongly overtook it could still
        // enter and would be recorded first.
        if (updated.config.contains("autoWorkflow") && !updated.config.contains("manualWorkflow")) {
            released.wait(lock, [&] { return release; });
        }
        order.push_back(updated.config.contains("manualWorkflow") ? "manual" : "auto");
    };
    platform::TestStore<Feature> store(loaded("shortcuts"), feature());
    store.send(Feature::UpdateConfig{"autoWorkflow", "Log"},
               [](State& state) { state.instances[0].config["autoWorkflow"] = "Log"; });
    store.send(Feature::UpdateConfig{"manualWorkflow", "Share"},
               [](State& state) { state.instances[0].config["manualWorkflow"] = "Share"; });
    {
        const std::lock_guard lock(gate);
        // Set under the mutex, so a waiting save either sees the flag before it sleeps or gets the
        // notification. A save that arrives later finds it true and passes straight through.
        release = true;
    }
    released.notify_all();
    store.receive(Feature::ConfigSaved{});
    store.receive(Feature::ConfigSaved{});
    store.finish();
    EXPECT_THAT(order, ElementsAre("auto", "manual"));
    // Both keys must be there: a second save that wrote a config without autoWorkflow would have
    // undone the first.
    EXPECT_EQ(registry.row("shortcuts").config,
              (ChannelInstance::Configuration{{"autoWorkflow", "Log"}, {"manualWorkflow", "Share"}}));
    EXPECT_EQ(defaults->stringValue("shortcutsAutoWorkflow"), "Log");
}

TEST_F(ChannelsTabFeatureTest, AFailedSaveReloadsTheStoredRowAndShowsTheError) {
    registry.rows = {instance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz")};
    registry.failUpdates = true;
    platform::TestStore<Feature> store(loaded("listenbrainz"), feature());
    store.send(Feature::UpdateConfig{"autoPublish", "false"},
               [](State& state) { state.instances[0].config["autoPublish"] = "false"; });
    store.receive<Feature::PersistenceFailed>(
        [](State& state) { state.persistenceError = "The change could not be saved: disk full"; });
    // The reload takes back the edit but leaves persistenceError standing, so the message outlives
    // it. The Select below is what clears it, even though it names the same instance.
    store.receive<Feature::InstancesLoaded>([](State& state) { state.instances[0].config.clear(); });
    store.send(Feature::Select{ChannelInstanceID{"listenbrainz"}},
               [](State& state) { state.persistenceError.reset(); });
    store.finish();
    EXPECT_THAT(diagnosticTexts(), testing::Contains(HasSubstr("Failed to persist instance update")));
}

TEST_F(ChannelsTabFeatureTest, AuthCompletedReloadsTheList) {
    registry.rows = {instance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz")};
    platform::TestStore<Feature> store(State{}, feature());
    store.send(Feature::AuthCompleted{});
    store.receive<Feature::InstancesLoaded>([&](State& state) { state.instances = registry.rows; });
    // The report of a finished save changes no state by itself.
    store.send(Feature::ConfigSaved{});
}

} // namespace
} // namespace orvell
