#pragma once

#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/features/channelstab/InstanceSaveQueue.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The Channels window's list of channel instances and the edits of its configuration panes.
// Every edit changes the state at once and is then stored by an effect. Saves of one instance run
// one after another in the order of the edits, and each writes only the value it changed onto the
// stored row, so a late save never undoes a newer edit. A failed save or enable change reloads
// the list (the panes show what is stored again) and sets `persistenceError`.
struct ChannelsTabFeature {
    // The shared in-memory value that other parts of the application set before they open the
    // window on one instance.
    static constexpr const char* selectionKey = "selectedChannel";

    struct State {
        std::vector<ChannelInstance> instances;
        std::optional<ChannelInstanceID> selection;
        std::optional<ChannelInstance> deleteConfirmation;
        std::optional<std::string> displayNameError;
        std::optional<std::string> baseURLError;
        // Why the last save or enable change could not be stored; cleared by the next selection.
        std::optional<std::string> persistenceError;

        // The selected instance when it is in the list.
        const ChannelInstance* selectedInstance() const;

        friend bool operator==(const State&, const State&) = default;
    };

    struct InstancesLoaded {
        std::vector<ChannelInstance> instances;
        friend bool operator==(const InstancesLoaded&, const InstancesLoaded&) = default;
    };
    struct Select {
        std::optional<ChannelInstanceID> instanceID;
        friend bool operator==(const Select&, const Select&) = default;
    };
    struct AddInstance {
        ChannelType type{};
        friend bool operator==(const AddInstance&, const AddInstance&) = default;
    };
    struct InstanceAdded {
        ChannelInstanceID instanceID;
        friend bool operator==(const InstanceAdded&, const InstanceAdded&) = default;
    };
    struct ConfirmDelete {
        bool deleteAssociatedData = false;
        friend bool operator==(const ConfirmDelete&, const ConfirmDelete&) = default;
    };
    // Moves the rows at `sourceOffsets` to stand before the row at `destination` (the list's
    // size: the end), as a drag in a list reports it.
    struct Reorder {
        std::vector<int> sourceOffsets;
        int destination = 0;
        friend bool operator==(const Reorder&, const Reorder&) = default;
    };
    struct SetEnabled {
        bool isEnabled = false;
        friend bool operator==(const SetEnabled&, const SetEnabled&) = default;
    };
    struct UpdateConfig {
        std::string key;
        std::string value;
        friend bool operator==(const UpdateConfig&, const UpdateConfig&) = default;
    };
    struct UpdateBaseURL {
        std::string text;
        friend bool operator==(const UpdateBaseURL&, const UpdateBaseURL&) = default;
    };
    struct UpdateDisplayName {
        std::string text;
        friend bool operator==(const UpdateDisplayName&, const UpdateDisplayName&) = default;
    };
    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct AuthCompleted {
        friend bool operator==(const AuthCompleted&, const AuthCompleted&) = default;
    };
    struct RequestDelete {
        friend bool operator==(const RequestDelete&, const RequestDelete&) = default;
    };
    struct CancelDelete {
        friend bool operator==(const CancelDelete&, const CancelDelete&) = default;
    };
    struct ConfigSaved {
        friend bool operator==(const ConfigSaved&, const ConfigSaved&) = default;
    };
    // Sent by the feature's own effects when a save or an enable change could not be stored.
    struct PersistenceFailed {
        std::string message;
        friend bool operator==(const PersistenceFailed&, const PersistenceFailed&) = default;
    };

    using Action = std::variant<InstancesLoaded, Select, AddInstance, InstanceAdded, ConfirmDelete, Reorder,
                                SetEnabled, UpdateConfig, UpdateBaseURL, UpdateDisplayName, OnAppear,
                                AuthCompleted, RequestDelete, CancelDelete, ConfigSaved, PersistenceFailed>;

    enum class CancelID { loadInstances };

    std::shared_ptr<ChannelConfigurationState> configurationState =
        platform::dependency<ChannelConfigurationStateKey>();
    ChannelRegistry registry = platform::dependency<ChannelRegistryKey>();
    ChannelInstancePersistence persistence = platform::dependency<ChannelInstancePersistenceKey>();
    std::shared_ptr<InstanceSaveQueue> saveQueue = std::make_shared<InstanceSaveQueue>();

    // The state a new window starts from: the selection is what "selectedChannel" holds.
    static State initialState();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // The types the "+" menu offers, in declaration order: every type that may exist only once and
    // has no instance yet, and the types that take further instances.
    static std::vector<ChannelType> addableChannelTypes(const std::vector<ChannelInstance>& existing);
    // The type's default name, or that name, a blank and the first free number from 2; names are
    // compared trimmed and case-insensitively across all types.
    static std::string defaultDisplayName(ChannelType type, const std::vector<ChannelInstance>& existing);
    // The instance after the removed one, else the one before it, else none.
    static std::optional<ChannelInstanceID> instanceIDToSelect(const ChannelInstanceID& removed,
                                                               const std::vector<ChannelInstance>& instances);

    // The older settings that parts of the application still read: the list "enabledChannels" and
    // one key per mirrored configuration value.
    static void updateLegacyEnabledChannels(const ChannelInstanceID& instanceID, bool isEnabled);
    static void mirrorConfigToLegacySettings(ChannelType channelType, const std::string& key,
                                             const std::string& value);
    static void mirrorDisplayNameToLegacySettings(ChannelType channelType, const std::string& displayName);
};

std::string describe(const ChannelsTabFeature::State& state);

} // namespace orvell
