/*
 * Runs the channels list as a reducer: reduce changes the state at once and returns an effect that
 * stores the change or reads the rows again. Effects report back only by sending actions, so state
 * is written in reduce alone. They capture copies of the registry and shared pointers instead of
 * the feature itself. Adding, for example, goes from AddInstance to addEffect, then InstanceAdded
 * to addedEffect, which sends InstancesLoaded and Select. Saves and enable changes take a turn
 * from the shared saveQueue, which keeps the edits of one instance in order.
 */
#include "core/features/channelstab/ChannelsTabFeature.h"

#include "core/features/channelpanes/ServerAddress.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = ChannelsTabFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "ChannelsTabFeature";

// What one save writes onto the stored row: a configuration value or the display name.
struct ConfigChange {
    // Owned strings, because the change is carried into an effect that may run after the action is
    // gone.
    std::string key;
    std::string value;
};
struct NameChange {
    std::string displayName;
};
using InstanceChange = std::variant<ConfigChange, NameChange>;

std::string invalidBaseURLText() {
    return platform::localized("channel.configuration.baseURL.invalid",
                               "Enter a valid http:// or https:// URL",
                               "Validation message below a channel server URL field. Preserve the `http://` "
                               "and `https://` URL scheme tokens verbatim.");
}

std::string duplicateNameText() {
    return platform::localized("channel.configuration.displayName.duplicate",
                               "Another instance already uses this name",
                               "Validation message below a channel display-name field when the entered name "
                               "duplicates another channel instance.");
}

std::string persistenceFailedText(const std::exception& error) {
    return platform::localized("channel.configuration.saveFailed", "The change could not be saved: {}",
                               "Shown in a channel's configuration pane when a change could not be "
                               "stored. The argument is the error.",
                               std::string_view(error.what()));
}

void logFailure(const std::exception& error, std::string_view description) {
    plintha::logError(category, error, description);
}

// Sends the full list, not a difference. InstancesLoaded replaces the rows in the state and drops
// a selection that is no longer among them.
void reload(const ChannelRegistry& registry, const Send& send) {
    send(Feature::InstancesLoaded{registry.allChannelInstances()});
}

Effect loadEffect(const ChannelRegistry& registry) {
    return Effect::run([registry](Send send, std::stop_token stop) {
               registry.waitUntilReady(stop);
               // The wait may have ended because of the stop request, in which case the list must
               // not be sent.
               if (stop.stop_requested()) return;
               reload(registry, send);
           })
        .cancellable(Feature::CancelID::loadInstances, true);
}

Effect addEffect(const ChannelRegistry& registry, ChannelType type, std::string name) {
    return Effect::run([registry, type, name = std::move(name)](Send send, std::stop_token) {
        try {
            // Adding only yields the new ID; the list and the selection follow when reduce handles
            // InstanceAdded.
            send(Feature::InstanceAdded{registry.addInstance(type, name, {})});
        } catch (const std::exception& error) {
            // A failed add is logged only. The state was not changed beforehand, so there is
            // nothing to take back.
            logFailure(error, "Failed to add instance");
        }
    });
}

Effect addedEffect(const ChannelRegistry& registry, ChannelInstanceID instanceID) {
    return Effect::run([registry, instanceID = std::move(instanceID)](Send send, std::stop_token) {
        // The reload goes first so that the new row is in the state's list when it gets selected;
        // otherwise selectedInstance() would return null until the list arrived.
        reload(registry, send);
        send(Feature::Select{instanceID});
        registry.regenerateAllExportFiles();
    });
}

Effect deleteEffect(const Feature& feature, ChannelInstanceID instanceID, bool deleteAssociatedData,
                    std::optional<ChannelInstanceID> next) {
    // The neighbour to select arrives ready-made in next, because the removed row's position can
    // no longer be found once the list is reloaded.
    return Effect::run([registry = feature.registry, configurationState = feature.configurationState,
                        instanceID = std::move(instanceID), deleteAssociatedData,
                        next = std::move(next)](Send send, std::stop_token) {
        try {
            // If this throws, the reload, the new selection, the export and the notification are
            // all skipped, and the row stays in the list.
            registry.removeInstance(instanceID, deleteAssociatedData);
            reload(registry, send);
            // Must follow the reload: the reloaded list lacks the deleted row, so InstancesLoaded
            // clears the selection, and this sets it to the neighbour. With no neighbour it stays
            // empty.
            send(Feature::Select{next});
            registry.regenerateAllExportFiles();
            configurationState->notifyConfigurationChanged();
        } catch (const std::exception& error) {
            logFailure(error, "Failed to delete instance");
        }
    });
}

Effect reorderEffect(const Feature& feature, std::vector<ChannelInstanceID> order) {
    return Effect::run([registry = feature.registry, persistence = feature.persistence,
                        order = std::move(order)](Send, std::stop_token) {
        try {
            // The order is written through the persistence, past the registry, so the registry has
            // to load its instances again to see it. No action is sent, because reduce has already
            // moved and renumbered the rows.
            persistence.updateSortOrder(order);
            registry.loadInstances();
        } catch (const std::exception& error) {
            logFailure(error, "Failed to persist reorder");
        }
    });
}

// Saves and enable changes of one instance share its turns, so an enable change cannot be undone
// by a save that read the row before it.
Effect enableEffect(const Feature& feature, ChannelInstanceID instanceID, bool isEnabled) {
    // Taken while reduce runs, not inside the effect, so that turns follow the order of the edits
    // even if the effects start in another order.
    auto turn = InstanceSaveQueue::take(feature.saveQueue, instanceID);
    return Effect::run([registry = feature.registry, configurationState = feature.configurationState,
                        turn = std::move(turn), instanceID = std::move(instanceID),
                        isEnabled](Send send, std::stop_token stop) {
        turn->wait(stop);
        try {
            registry.setEnabled(instanceID, isEnabled);
            registry.regenerateAllExportFiles();
            configurationState->notifyConfigurationChanged();
        } catch (const std::exception& error) {
            logFailure(error, "Failed to persist enabled state");
            // The state already shows the new switch position; handling this action reloads the
            // rows and so brings back the stored one.
            send(Feature::PersistenceFailed{persistenceFailedText(error)});
        }
    });
}

void apply(const InstanceChange& change, ChannelInstance& row) {
    // The generic visitor is compiled once per alternative. The else branch stands for NameChange,
    // so a third kind of change needs a branch of its own.
    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, ConfigChange>) {
                row.config[step.key] = step.value;
            } else {
                row.displayName = step.displayName;
            }
        },
        change);
}

// Writes the one changed value onto the row as the registry holds it now, not the whole row as
// the pane saw it.
Effect saveEffect(const Feature& feature, ChannelInstanceID instanceID, InstanceChange change) {
    // Comes from the same queue as the turns of enableEffect and, as there, is taken before the
    // effect starts.
    auto turn = InstanceSaveQueue::take(feature.saveQueue, instanceID);
    return Effect::run([registry = feature.registry, configurationState = feature.configurationState,
                        turn = std::move(turn), instanceID = std::move(instanceID),
                        change = std::move(change)](Send send, std::stop_token stop) {
        turn->wait(stop);
        try {
            // Read only after the wait, so the row includes what earlier turns stored. If a rename
            // is followed by a new address, the address save starts from the renamed row and keeps
            // the name.
            const auto rows = registry.allChannelInstances();
            const auto row = std::ranges::find(rows, instanceID, &ChannelInstance::instanceID);
            // The instance may have been deleted while this save waited. The throw lands in the
            // handler below, so this case is logged and reported like a failed write.
            if (row == rows.end())
                throw ChannelRegistryError(ChannelRegistryError::InstanceNotFound{instanceID});
            auto updated = *row;
            apply(change, updated);
            registry.updateInstance(updated);
            // Changes nothing in the state, which has held the edit since reduce; it only marks
            // the save as done.
            send(Feature::ConfigSaved{});
            configurationState->notifyConfigurationChanged();
        } catch (const std::exception& error) {
            logFailure(error, "Failed to persist instance update");
            send(Feature::PersistenceFailed{persistenceFailedText(error)});
        }
    });
}

// Nothing is written here; the rows are read again and the configuration change is announced.
Effect refreshEffect(const Feature& feature) {
    return Effect::run([registry = feature.registry,
                        configurationState = feature.configurationState](Send send, std::stop_token) {
        reload(registry, send);
        configurationState->notifyConfigurationChanged();
    });
}

// Reuses the const lookup. Casting the const away is valid because the state passed in is itself
// not const. The pointer refers into state.instances, so it must not be kept past a change of that
// list.
ChannelInstance* selectedInstance(Feature::State& state) {
    return const_cast<ChannelInstance*>(std::as_const(state).selectedInstance());
}

// An empty selection removes the key instead of storing an empty text, so initialState then starts
// without a selection.
void storeSelection(const std::optional<ChannelInstanceID>& selection) {
    const auto shared = platform::dependency<platform::SharedValuesKey>();
    if (selection) {
        shared->set(Feature::selectionKey, selection->rawValue);
    } else {
        shared->remove(Feature::selectionKey);
    }
}

// The destination counts positions in the list before the move. With a, b, c, d, sources 0 and 2
// and destination 3, a and c are taken out, b and d remain, and only b stood before the
// destination, so the result is b, a, c, d. Moved rows keep their list order whatever the order of
// the sources.
void moveByOffsets(std::vector<ChannelInstance>& instances, std::vector<int> sources, int destination) {
    // Sorting is needed by both the duplicate removal and the binary search below. Offsets outside
    // the list match no row and have no effect.
    std::ranges::sort(sources);
    const auto [first, last] = std::ranges::unique(sources);
    sources.erase(first, last);
    std::vector<ChannelInstance> moved;
    std::vector<ChannelInstance> rest;
    int insertAt = 0;
    for (int index = 0; index < static_cast<int>(instances.size()); ++index) {
        if (std::ranges::binary_search(sources, index)) {
            moved.push_back(std::move(instances[index]));
        } else {
            // Counts only rows that stay, which turns the destination into a position in the
            // remaining rows. It can never exceed their number, even for a destination past the
            // end.
            if (index < destination) ++insertAt;
            rest.push_back(std::move(instances[index]));
        }
    }
    rest.insert(rest.begin() + insertAt, std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    instances = std::move(rest);
}

} // namespace

// Returns null both without a selection and while the selected ID is not in the list, as before
// the first load. The pointer is valid only until the list changes.
const ChannelInstance* ChannelsTabFeature::State::selectedInstance() const {
    if (!selection) return nullptr;
    const auto found = std::ranges::find(instances, *selection, &ChannelInstance::instanceID);
    return found == instances.end() ? nullptr : &*found;
}

ChannelsTabFeature::State ChannelsTabFeature::initialState() {
    State state;
    // The ID is taken over unchecked, since no rows are loaded yet; the first InstancesLoaded
    // clears it if no row has it.
    if (auto raw = platform::dependency<platform::SharedValuesKey>()->stringValue(selectionKey)) {
        state.selection = ChannelInstanceID{std::move(*raw)};
    }
    return state;
}

// Each branch finishes its state changes before it builds the effect, and each returns an effect,
// Effect::none() when there is nothing to run. Edits act on the selected row and do nothing when
// there is none.
Effect ChannelsTabFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                return loadEffect(registry);
            } else if constexpr (std::is_same_v<Step, InstancesLoaded>) {
                state.instances = step.instances;
                // The shared value is cleared together with the state, so that a new window does
                // not start from an instance that is gone.
                if (state.selection && state.selectedInstance() == nullptr) {
                    state.selection.reset();
                    storeSelection(state.selection);
                }
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, Select>) {
                state.selection = step.instanceID;
                storeSelection(state.selection);
                // The messages belong to the pane of the previous selection and would otherwise
                // appear beside the newly selected instance.
                state.displayNameError.reset();
                state.baseURLError.reset();
                state.persistenceError.reset();
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, AddInstance>) {
                return addEffect(registry, step.type, defaultDisplayName(step.type, state.instances));
            } else if constexpr (std::is_same_v<Step, InstanceAdded>) {
                return addedEffect(registry, step.instanceID);
            } else if constexpr (std::is_same_v<Step, RequestDelete>) {
                // Keeps a copy of the row, so the confirmation still refers to this instance if
                // the selection or the list changes before the answer.
                if (const auto* selected = state.selectedInstance()) state.deleteConfirmation = *selected;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, CancelDelete>) {
                state.deleteConfirmation.reset();
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ConfirmDelete>) {
                if (!state.deleteConfirmation) return Effect::none();
                // Copied out because the reset below destroys the row it comes from.
                const auto instanceID = state.deleteConfirmation->instanceID;
                // Has to run while the state's list still contains the instance, or no neighbour
                // would be found.
                auto next = instanceIDToSelect(instanceID, state.instances);
                state.deleteConfirmation.reset();
                updateLegacyEnabledChannels(instanceID, false);
                return deleteEffect(*this, instanceID, step.deleteAssociatedData, std::move(next));
            } else if constexpr (std::is_same_v<Step, Reorder>) {
                moveByOffsets(state.instances, step.sourceOffsets, step.destination);
                std::vector<ChannelInstanceID> order;
                for (std::size_t index = 0; index < state.instances.size(); ++index) {
                    // Renumbers from 0 in the new order, so the numbers in the state match the
                    // order handed to the effect.
                    state.instances[index].sortOrder = static_cast<int>(index);
                    order.push_back(state.instances[index].instanceID);
                }
                return reorderEffect(*this, std::move(order));
            } else if constexpr (std::is_same_v<Step, SetEnabled>) {
                auto* selected = selectedInstance(state);
                if (selected == nullptr) return Effect::none();
                selected->isEnabled = step.isEnabled;
                updateLegacyEnabledChannels(selected->instanceID, step.isEnabled);
                return enableEffect(*this, selected->instanceID, step.isEnabled);
            } else if constexpr (std::is_same_v<Step, UpdateConfig>) {
                auto* selected = selectedInstance(state);
                if (selected == nullptr) return Effect::none();
                selected->config[step.key] = step.value;
                mirrorConfigToLegacySettings(selected->channelType, step.key, step.value);
                return saveEffect(*this, selected->instanceID, ConfigChange{step.key, step.value});
            } else if constexpr (std::is_same_v<Step, UpdateBaseURL>) {
                auto* selected = selectedInstance(state);
                if (selected == nullptr) return Effect::none();
                auto url = plintha::trimmedBlanks(step.text);
                // An empty text skips the check and is saved as an empty address, which is how a
                // field is cleared.
                if (!url.empty()) {
                    // On a rejected text only the message changes: the row, the older settings and
                    // the stored address keep the last accepted value.
                    if (!isServerAddress(url)) {
                        state.baseURLError = invalidBaseURLText();
                        return Effect::none();
                    }
                    while (url.ends_with('/'))
                        url.pop_back();
                }
                state.baseURLError.reset();
                selected->config["baseURL"] = url;
                mirrorConfigToLegacySettings(selected->channelType, "baseURL", url);
                return saveEffect(*this, selected->instanceID, ConfigChange{"baseURL", url});
            } else if constexpr (std::is_same_v<Step, UpdateDisplayName>) {
                auto* selected = selectedInstance(state);
                if (selected == nullptr) return Effect::none();
                const auto name = plintha::trimmedBlanks(step.text);
                const auto folded = plintha::lowercased(name);
                for (const auto& other : state.instances) {
                    // The instance is not compared with itself, so a change of letter case alone,
                    // such as "home" to "Home", is accepted.
                    if (other.instanceID == selected->instanceID) continue;
                    if (plintha::lowercased(plintha::trimmedBlanks(other.displayName)) == folded) {
                        // Returns before anything is written, so the row keeps its earlier name
                        // while the message is shown.
                        state.displayNameError = duplicateNameText();
                        return Effect::none();
                    }
                }
                state.displayNameError.reset();
                selected->displayName = name;
                mirrorDisplayNameToLegacySettings(selected->channelType, name);
                return saveEffect(*this, selected->instanceID, NameChange{name});
            } else if constexpr (std::is_same_v<Step, AuthCompleted>) {
                return refreshEffect(*this);
            } else if constexpr (std::is_same_v<Step, ConfigSaved>) {
                return Effect::none();
            } else {
                // Makes the build fail when an action is added to the variant without a branch
                // here, instead of treating it as a failure message.
                static_assert(std::is_same_v<Step, PersistenceFailed>);
                state.persistenceError = step.message;
                // The reload replaces the edit that reduce had already shown with the stored rows.
                // InstancesLoaded leaves persistenceError alone, so the message stays visible
                // afterwards.
                return Effect::run(
                    [registry = registry](Send send, std::stop_token) { reload(registry, send); });
            }
        },
        action);
}

// Renders the whole state as one line of text, rows in list order, with "none" for each optional
// that is unset. A row reads like: maloja "Maloja" on #0 {autoPublish=true,};
std::string describe(const ChannelsTabFeature::State& state) {
    std::string text = "instances=[";
    for (const auto& instance : state.instances) {
        text += instance.instanceID.rawValue + " \"" + instance.displayName + "\" " +
                (instance.isEnabled ? "on" : "off") + " #" + std::to_string(instance.sortOrder) + " {";
        for (const auto& [key, value] : instance.config)
            text += key + "=" + value + ",";
        text += "};";
    }
    text += "] selection=" + (state.selection ? state.selection->rawValue : "none");
    text += " deleteConfirmation=" +
            (state.deleteConfirmation ? state.deleteConfirmation->instanceID.rawValue : "none");
    text += " displayNameError=" + state.displayNameError.value_or("none");
    text += " baseURLError=" + state.baseURLError.value_or("none");
    text += " persistenceError=" + state.persistenceError.value_or("none");
    return text;
}

} // namespace orvell
