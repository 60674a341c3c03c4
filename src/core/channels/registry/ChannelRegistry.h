#pragma once

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/persistence/AsyncStream.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/OutboxPersistence.h"

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// Why the registry refused a change. It carries no text for the user.
class ChannelRegistryError : public std::runtime_error {
public:
    // A second instance of a type that may exist only once.
    struct SingletonAlreadyExists {
        ChannelType type{};
        friend bool operator==(const SingletonAlreadyExists&, const SingletonAlreadyExists&) = default;
    };
    // An update, removal or enable change of an instance the registry does not hold.
    struct InstanceNotFound {
        ChannelInstanceID instanceID{};
        friend bool operator==(const InstanceNotFound&, const InstanceNotFound&) = default;
    };
    // A new instance of a type this build has no channel for.
    struct UnsupportedChannelType {
        std::string rawValue{};
        friend bool operator==(const UnsupportedChannelType&, const UnsupportedChannelType&) = default;
    };
    using Case = std::variant<SingletonAlreadyExists, InstanceNotFound, UnsupportedChannelType>;

    explicit ChannelRegistryError(Case errorCase);

    const Case& errorCase() const { return case_; }

    friend bool operator==(const ChannelRegistryError& a, const ChannelRegistryError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

using ChannelInstanceList = std::vector<ChannelInstance>;

// The channel instances at run time: an in-memory cache of the stored instances, each with its
// channel and whether it is configured. Queries answer from memory with one short lock hold and
// never touch the database; changes write the database first, then the cache, then tell the
// observers. Every operation may be called from any thread; the changes block on the database
// and the keychain, so call them off the main queue. Copies share one registry.
struct ChannelRegistry {
    // The channel types this build has, in the order in which they are offered to the user.
    std::function<std::vector<OutputChannelType>()> availableChannels;
    // The channel of the type's instance with the lowest sort order, enabled or not; nullptr when
    // there is none.
    std::function<OutputChannelPtr(ChannelType type)> channel;
    // Whether an instance of the type is enabled. While nothing is loaded (an empty cache) the
    // legacy setting "enabledChannels" answers instead.
    std::function<bool(ChannelType type)> isEnabled;
    // Whether an instance of the type is configured. While nothing is loaded the type-level check
    // of the factory answers instead.
    std::function<bool(ChannelType type)> isConfigured;

    // Fills the cache from the database, replacing what it held; throws what the fetch throws.
    // Either way the registry is ready afterwards.
    std::function<void()> loadInstances;
    // Returns once the first load has ended, successfully or not. Throws
    // platform::CancellationError when `stop` is requested first.
    std::function<void(std::stop_token stop)> waitUntilReady;
    // Asks every channel again whether it is configured, after credentials or settings changed.
    std::function<void()> refreshConfiguredStates;

    // In no particular order.
    std::function<std::vector<OutputChannelPtr>()> allInstances;
    // The enabled instances in ascending sort order, configured or not.
    std::function<std::vector<OutputChannelPtr>()> enabledInstances;
    // nullptr when the registry holds no such instance.
    std::function<OutputChannelPtr(const ChannelInstanceID& instanceID)> instance;
    // Enabled or not, in ascending sort order.
    std::function<std::vector<OutputChannelPtr>(ChannelType type)> instancesOfType;
    // False for an unknown instance.
    std::function<bool(const ChannelInstanceID& instanceID)> isInstanceConfigured;

    // Stores a new, disabled instance after all others in sort order and returns its identifier:
    // the type's raw value, or a generated one for a type whose description takes further
    // instances. Throws ChannelRegistryError (SingletonAlreadyExists,
    // UnsupportedChannelType) or what the insert throws.
    std::function<ChannelInstanceID(ChannelType type, const std::string& displayName,
                                    const ChannelInstance::Configuration& config)>
        addInstance;
    // Deletes the instance's outbox entries, with `deleteAssociatedData` its publications, its
    // keychain items and its row, in this order. Throws ChannelRegistryError (InstanceNotFound)
    // or the first database failure, which ends the removal where it happened; a failed keychain
    // deletion is logged and passed over.
    std::function<void(const ChannelInstanceID& instanceID, bool deleteAssociatedData)> removeInstance;
    // Stores the changed row and rebuilds the instance's channel. Throws ChannelRegistryError
    // (InstanceNotFound) or what the update throws.
    std::function<void(const ChannelInstance& instance)> updateInstance;
    // The rows in ascending sort order.
    std::function<ChannelInstanceList()> allChannelInstances;
    // Throws ChannelRegistryError (InstanceNotFound) or what the update throws.
    std::function<void(const ChannelInstanceID& instanceID, bool isEnabled)> setEnabled;
    // The current rows at once, then the complete rows after every successful load, add, update,
    // enable change and removal. Never ends by itself; nothing is dropped for a slow reader.
    std::function<AsyncStream<ChannelInstanceList>()> observeInstances;
    // Asks every enabled instance that exports files (ExportFilesChannel) to rewrite its monthly
    // export files; failures are dropped.
    std::function<void()> regenerateAllExportFiles;

    // A registry over the given clients, empty and not ready until its first load; which types
    // take further instances comes from the channel types in force (ChannelTypeCatalogKey).
    static ChannelRegistry makeLive(ChannelInstancePersistence persistence,
                                    ChannelPublicationPersistence publicationPersistence,
                                    OutboxPersistence outboxPersistence, KeychainFactory keychainFactory,
                                    ChannelFactory factory);
};

// The channels this build has, in the order in which they are offered.
ChannelFactory standardChannelFactory();

// Live: one registry per process, made on first use, over the registered persistence clients, the
// instances' own keychains and the channels of the channel types in force (ChannelTypeCatalogKey). Test: the
// queries answer empty lists, nothing and false, waitUntilReady and refreshConfiguredStates return at once,
// observeInstances yields one empty list and ends; loadInstances, addInstance, removeInstance,
// updateInstance, setEnabled and regenerateAllExportFiles report "ChannelRegistry.<operation>", and all but
// the last then throw.
struct ChannelRegistryKey {
    using Value = ChannelRegistry;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
