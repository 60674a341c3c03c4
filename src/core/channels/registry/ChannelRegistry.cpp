/*
 * Keeps the channel instances of the app in memory, each as its stored row, the channel object
 * built from it and the last answer on whether it is configured. Reads are served from that cache;
 * changes go to the database as well and then send the complete list to every observer.
 * loadInstances fills the cache and releases those blocked in waitUntilReady. The public
 * ChannelRegistry is a set of functions that share one such object, or, in tests, a set of
 * harmless defaults. Slow work such as keychain checks and file exports runs on copies, outside
 * the cache lock.
 */
#include "core/channels/registry/ChannelRegistry.h"

#include "core/channels/framework/ExportFilesChannel.h"
#include "core/channels/registry/StandardChannels.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace orvell {

namespace {

// Gives the text for what(), in the form case name plus value: a second instance of the files type
// reads \"singletonAlreadyExists(files)\".
std::string describe(const ChannelRegistryError::Case& errorCase) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ChannelRegistryError::SingletonAlreadyExists>) {
                return "singletonAlreadyExists(" + std::string(rawValue(value.type)) + ")";
            } else if constexpr (std::is_same_v<Value, ChannelRegistryError::InstanceNotFound>) {
                return "instanceNotFound(" + value.instanceID.rawValue + ")";
            } else {
                return "unsupportedChannelType(" + value.rawValue + ")";
            }
        },
        errorCase);
}

// A channel whose check fails (an unreadable keychain) cannot work, so it counts as unconfigured.
bool isConfiguredAnswer(const OutputChannelPtr& channel) {
    if (!channel) return false;
    try {
        return channel->isConfigured();
    } catch (const std::exception&) {
        return false;
    }
}

// Looks in the \"enabledChannels\" list of the user defaults. An element counts when it is the
// type's raw value or starts with it and a colon: for lastfm both \"lastfm\" and \"lastfm:1a2b\"
// match, while \"lastfmX\" does not. The colon keeps a type from matching another whose name
// merely begins the same way. A missing list enables nothing.
bool legacyListEnables(ChannelType type) {
    const std::string raw(rawValue(type));
    const auto list = platform::dependency<platform::UserDefaultsKey>()->stringArrayValue("enabledChannels");
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&raw](const std::string& element) {
        return element == raw || element.starts_with(raw + ":");
    });
}

struct CacheEntry {
    ChannelInstance row;
    // Null for a stored type this build has no channel for: the row is still listed, so the user
    // can rename or remove it, but nothing publishes through it.
    OutputChannelPtr channel;
    // The answer from the last check, not a live one. It changes when the entry is built or
    // replaced and when refreshConfiguredStates runs.
    bool isConfigured = false;
};

using Cache = std::unordered_map<ChannelInstanceID, CacheEntry>;

// Works on its own copy of the entries. std::sort is not stable, so entries with the same
// sortOrder come out in no particular order.
std::vector<CacheEntry> sortedBySortOrder(std::vector<CacheEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const CacheEntry& a, const CacheEntry& b) { return a.row.sortOrder < b.row.sortOrder; });
    return entries;
}

// Drops the entries that have no channel object and keeps the order of the rest, so the lists of
// channels contain no null pointers.
std::vector<OutputChannelPtr> channelsOf(const std::vector<CacheEntry>& entries) {
    std::vector<OutputChannelPtr> channels;
    for (const auto& entry : entries) {
        if (entry.channel) channels.push_back(entry.channel);
    }
    return channels;
}

// Three locks guard three separate pieces of state: the cache, the observer list and the loaded
// flag. notifyObservers and observeInstances take the cache lock while holding observersMutex_, so
// code that runs inside a cache_.withValue body must not take observersMutex_, or two threads
// could block each other. The object has to be owned by a shared_ptr, because observeInstances
// hands out a weak reference to it.
class LiveChannelRegistry : public std::enable_shared_from_this<LiveChannelRegistry> {
public:
    // The type catalogue and the clock are read from the dependencies once, here, so a later
    // override of either does not reach an existing registry.
    LiveChannelRegistry(ChannelInstancePersistence persistence,
                        ChannelPublicationPersistence publicationPersistence,
                        OutboxPersistence outboxPersistence, KeychainFactory keychainFactory,
                        ChannelFactory factory)
        : persistence_(std::move(persistence)), publicationPersistence_(std::move(publicationPersistence)),
          outboxPersistence_(std::move(outboxPersistence)), keychainFactory_(std::move(keychainFactory)),
          factory_(std::move(factory)), channelTypes_(platform::dependency<ChannelTypeCatalogKey>()),
          dates_(platform::dependency<platform::DateGeneratorKey>()) {}

    std::vector<OutputChannelType> availableChannels() const { return factory_.availableChannels(); }

    // The channel with the lowest sortOrder among the instances of the type, enabled or not; null
    // if there is none. Rows without a channel object are passed over.
    OutputChannelPtr channel(ChannelType type) const { return firstChannel(instancesOfType(type)); }

    // True if one instance of the type is enabled, even one without a channel object. With an
    // empty cache, which means either not loaded yet or no instances stored, the legacy list
    // decides instead. Once any instance is cached, of whatever type, the legacy list is no longer
    // consulted.
    bool isEnabled(ChannelType type) {
        const auto [found, cacheIsEmpty] = cache_.withValue([type](Cache& cache) {
            const bool found = std::any_of(cache.begin(), cache.end(), [type](const auto& item) {
                return item.second.row.channelType == type && item.second.row.isEnabled;
            });
            return std::pair{found, cache.empty()};
        });
        if (found) return true;
        return cacheIsEmpty && legacyListEnables(type);
    }

    // Follows the same pattern as isEnabled: one configured instance is enough, and only with an
    // empty cache does the factory's type-level answer stand in. That fallback runs after the
    // cache lock is released, since it may read the keychain.
    bool isConfigured(ChannelType type) {
        const auto [found, cacheIsEmpty] = cache_.withValue([type](Cache& cache) {
            const bool found = std::any_of(cache.begin(), cache.end(), [type](const auto& item) {
                return item.second.row.channelType == type && item.second.isConfigured;
            });
            return std::pair{found, cache.empty()};
        });
        if (found) return true;
        return cacheIsEmpty && factory_.isTypeConfigured(type);
    }

    // Builds a complete new cache from the database and swaps it in with one step, so readers see
    // either the old set or the new one. May be called again; entries for rows that are no longer
    // stored then disappear.
    void loadInstances() {
        std::vector<ChannelInstance> rows;
        try {
            rows = persistence_.fetchAll();
        } catch (...) {
            // A failed load also counts as ready. Otherwise everyone in waitUntilReady would block
            // until cancelled; this way they go on with the cache as it is, and the caller still
            // gets the error.
            markReady();
            throw;
        }
        Cache loaded;
        for (auto& row : rows) {
            auto channel = factory_.makeChannel(row, keychainFactory_);
            const bool configured = isConfiguredAnswer(channel);
            // Copied before the call below, because the row is moved into the entry in that same
            // call.
            auto instanceID = row.instanceID;
            loaded.insert_or_assign(std::move(instanceID),
                                    CacheEntry{std::move(row), std::move(channel), configured});
        }
        cache_.setValue(std::move(loaded));
        notifyObservers();
        // Comes after the cache is filled, so that whoever waitUntilReady lets through finds the
        // instances in place.
        markReady();
    }

    // Blocks until a load has ended, or until stop is requested. The flag is checked last, so a
    // request to stop that arrives once the registry is loaded does not cause an error; only a
    // wait that ended without a load throws CancellationError. After the first load each call
    // returns at once.
    void waitUntilReady(std::stop_token stop) {
        std::unique_lock lock(readyMutex_);
        readyChanged_.wait(lock, stop, [this] { return isLoaded_; });
        if (!isLoaded_) throw platform::CancellationError();
    }

    // Works in three steps: copy the channels under the lock, ask each one without it, then store
    // the answers under the lock again. The asking may block on the keychain, and holding the lock
    // for it would stall every reader of the registry. Entries without a channel object keep their
    // false.
    void refreshConfiguredStates() {
        const auto channels = cache_.withValue([](Cache& cache) {
            std::vector<OutputChannelPtr> channels;
            for (const auto& [instanceID, entry] : cache) {
                if (entry.channel) channels.push_back(entry.channel);
            }
            return channels;
        });
        std::vector<std::pair<OutputChannelPtr, bool>> answers;
        for (const auto& channel : channels)
            answers.emplace_back(channel, isConfiguredAnswer(channel));
        cache_.withValue([&answers](Cache& cache) {
            for (const auto& [channel, configured] : answers) {
                // An entry rebuilt meanwhile has its own, newer answer.
                const auto found = cache.find(channel->instanceID());
                // Comparing the pointers detects an entry that updateInstance or a load has
                // replaced since the first step, as those put in a new channel object.
                if (found != cache.end() && found->second.channel == channel)
                    found->second.isConfigured = configured;
            }
        });
    }

    // In the order of the hash map, which is arbitrary; callers that need the user's order want
    // enabledInstances or instancesOfType.
    std::vector<OutputChannelPtr> allInstances() const {
        return channelsOf(entries([](const CacheEntry&) { return true; }));
    }

    std::vector<OutputChannelPtr> enabledInstances() const {
        return channelsOf(
            sortedBySortOrder(entries([](const CacheEntry& entry) { return entry.row.isEnabled; })));
    }

    // Null has two meanings here: the identifier is unknown, or its row exists but has no channel
    // object.
    OutputChannelPtr instance(const ChannelInstanceID& instanceID) const {
        return cache_.withValue([&instanceID](Cache& cache) -> OutputChannelPtr {
            const auto found = cache.find(instanceID);
            return found == cache.end() ? nullptr : found->second.channel;
        });
    }

    std::vector<OutputChannelPtr> instancesOfType(ChannelType type) const {
        return channelsOf(sortedBySortOrder(
            entries([type](const CacheEntry& entry) { return entry.row.channelType == type; })));
    }

    // Answers from the cache without touching the keychain, and gives false for an unknown
    // identifier.
    bool isInstanceConfigured(const ChannelInstanceID& instanceID) const {
        return cache_.withValue([&instanceID](Cache& cache) {
            const auto found = cache.find(instanceID);
            return found != cache.end() && found->second.isConfigured;
        });
    }

    // Adds a disabled instance and returns its identifier. The entry goes into the cache first,
    // which reserves the identifier and the sort order against concurrent adds, and is taken out
    // again if the database refuses the row. Observers are told only after the insert has
    // succeeded. Throws UnsupportedChannelType for a type without a channel and
    // SingletonAlreadyExists for a second instance of a type that allows just one.
    ChannelInstanceID addInstance(ChannelType type, const std::string& displayName,
                                  const ChannelInstance::Configuration& config) {
        if (!factory_.serves(type)) {
            throw ChannelRegistryError(
                ChannelRegistryError::UnsupportedChannelType{std::string(rawValue(type))});
        }
        // The check, the sort order and the new entry in one hold, so that concurrent adds can
        // neither both pass the check nor share a sort order.
        const auto [row, channel] = cache_.withValue([&](Cache& cache) {
            auto instanceID = newInstanceID(type, cache);
            int sortOrder = 0;
            // One more than the highest order in use, so the new instance goes last: existing
            // orders 0 and 3 give 4, and an empty cache gives 0. Gaps left by removed instances
            // are not filled.
            for (const auto& [existingID, entry] : cache)
                sortOrder = std::max(sortOrder, entry.row.sortOrder + 1);
            ChannelInstance row{.instanceID = instanceID,
                                .channelType = type,
                                .displayName = displayName,
                                .isEnabled = false,
                                .config = config,
                                .sortOrder = sortOrder,
                                // As the database keeps it, so the cached row equals the stored one.
                                .createdAt = std::chrono::floor<std::chrono::milliseconds>(dates_.now())};
            auto channel = factory_.makeChannel(row, keychainFactory_);
            // Starts out as unconfigured; the real check follows once the lock is released,
            // because it may read the keychain.
            cache.emplace(instanceID, CacheEntry{row, channel, false});
            return std::pair{row, channel};
        });
        const bool configured = isConfiguredAnswer(channel);
        withOwnEntry(row.instanceID, channel, [configured](Cache&, Cache::iterator entry) {
            entry->second.isConfigured = configured;
        });
        try {
            persistence_.insert(row);
        } catch (...) {
            // The channel pointer identifies the entry of this call. If a load has replaced the
            // cache meanwhile, that entry is left alone, since it comes from the database.
            withOwnEntry(row.instanceID, channel,
                         [](Cache& cache, Cache::iterator entry) { cache.erase(entry); });
            throw;
        }
        notifyObservers();
        return row.instanceID;
    }

    // Removes the queued outbox entries, then on request the publication records, then the
    // credentials, the stored row and last the cache entry. The row goes after the data that
    // belongs to it: if a database step before it throws, the instance is still listed and the
    // removal can be tried again. An unknown identifier throws InstanceNotFound before anything is
    // deleted.
    void removeInstance(const ChannelInstanceID& instanceID, bool deleteAssociatedData) {
        requireEntry(instanceID);
        outboxPersistence_.deleteForInstance(instanceID);
        if (deleteAssociatedData) publicationPersistence_.deleteAllForInstance(instanceID);
        try {
            keychainFactory_(instanceID).deleteAll();
        } catch (const std::exception&) {
            // The keychain has logged it; credentials left behind must not keep the instance alive.
        }
        persistence_.remove(instanceID);
        cache_.withValue([&instanceID](Cache& cache) { cache.erase(instanceID); });
        notifyObservers();
    }

    // Stores the row first, so that a failed write leaves the cache as it was. A fresh channel
    // object is then built, because a channel receives its name and configuration in its
    // constructor; code that still holds the former pointer keeps the former settings.
    void updateInstance(const ChannelInstance& row) {
        requireEntry(row.instanceID);
        persistence_.update(row);
        auto channel = factory_.makeChannel(row, keychainFactory_);
        const bool configured = isConfiguredAnswer(channel);
        putIfPresent(CacheEntry{row, std::move(channel), configured});
        notifyObservers();
    }

    // Lists the rows in display order, including those without a channel object, which the channel
    // lists leave out.
    ChannelInstanceList allChannelInstances() const {
        ChannelInstanceList rows;
        for (auto& entry : sortedBySortOrder(entries([](const CacheEntry&) { return true; })))
            rows.push_back(std::move(entry.row));
        return rows;
    }

    // Changes one flag in a copy of the entry, stores its row and puts the copy back. Unlike
    // updateInstance it keeps the channel object and the configured answer, as neither depends on
    // the flag.
    void setEnabled(const ChannelInstanceID& instanceID, bool isEnabled) {
        auto entry = requireEntry(instanceID);
        entry.row.isEnabled = isEnabled;
        persistence_.update(entry.row);
        putIfPresent(std::move(entry));
        notifyObservers();
    }

    // Returns a stream that yields the current list first and then a list after each change. Every
    // observer has its own buffer, so a slow reader does not hold up the others.
    AsyncStream<ChannelInstanceList> observeInstances() {
        auto buffer = std::make_shared<platform::AsyncChannel<ChannelInstanceList>>();
        std::uint64_t key = 0;
        {
            std::lock_guard lock(observersMutex_);
            key = nextObserverKey_++;
            observers_.emplace(key, buffer);
            // Registered and given its first list under one lock. A change made at the same moment
            // either is already in this list or arrives after it, so none is lost and no older
            // list follows a newer one.
            buffer->send(allChannelInstances());
        }
        return AsyncStream<ChannelInstanceList>(
            [buffer](std::stop_token stop) { return buffer->next(std::move(stop)); },
            [registry = weak_from_this(), key, buffer] {
                buffer->close();
                if (const auto live = registry.lock()) live->dropObserver(key);
            });
    }

    // Covers enabled instances only. The channels are copied out of the cache first, so the
    // writing of files does not hold the lock.
    void regenerateAllExportFiles() const {
        const auto channels =
            channelsOf(entries([](const CacheEntry& entry) { return entry.row.isEnabled; }));
        for (const auto& channel : channels) {
            // Only channels that implement ExportFilesChannel have month files; the cast gives
            // null for the others, which are skipped.
            const auto* exporter = dynamic_cast<const ExportFilesChannel*>(channel.get());
            if (exporter == nullptr) continue;
            try {
                exporter->regenerateAllMonthFiles();
            } catch (const std::exception&) {
                // Each instance's files are rewritten on their own; one failure stops none of the rest.
            }
        }
    }

private:
    // A generated identifier is drawn again while it names an instance that exists, so that a
    // collision can neither replace that instance's entry nor take it away when the insert fails.
    ChannelInstanceID newInstanceID(ChannelType type, const Cache& cache) const {
        // Must be called with the cache lock held, so that the identifier is still free when the
        // entry is put in.
        if (channelTypes_.description(type).takesFurtherInstances) {
            auto instanceID = ChannelInstanceID::generate(type);
            while (cache.contains(instanceID))
                instanceID = ChannelInstanceID::generate(type);
            return instanceID;
        }
        // A type limited to one instance uses its raw value as identifier, for example \"files\".
        // The check looks at the types of the rows rather than for that identifier, so an instance
        // stored under another identifier also blocks a second one.
        const bool exists = std::any_of(cache.begin(), cache.end(), [type](const auto& item) {
            return item.second.row.channelType == type;
        });
        if (exists) throw ChannelRegistryError(ChannelRegistryError::SingletonAlreadyExists{type});
        return ChannelInstanceID{std::string(rawValue(type))};
    }

    // Copies the matching entries, so callers can sort them and use their channels after the lock
    // is released. The predicate runs under the lock and should stay short.
    template <class Predicate>
    std::vector<CacheEntry> entries(Predicate predicate) const {
        return cache_.withValue([&predicate](Cache& cache) {
            std::vector<CacheEntry> found;
            for (const auto& [instanceID, entry] : cache) {
                if (predicate(entry)) found.push_back(entry);
            }
            return found;
        });
    }

    static OutputChannelPtr firstChannel(const std::vector<OutputChannelPtr>& channels) {
        return channels.empty() ? nullptr : channels.front();
    }

    // Returns a copy, which may be outdated by the time the caller uses it; putIfPresent therefore
    // looks the identifier up again before it writes. An unknown identifier throws
    // InstanceNotFound, after the lock is released.
    CacheEntry requireEntry(const ChannelInstanceID& instanceID) const {
        auto entry = cache_.withValue([&instanceID](Cache& cache) -> std::optional<CacheEntry> {
            const auto found = cache.find(instanceID);
            if (found == cache.end()) return std::nullopt;
            return found->second;
        });
        if (!entry) throw ChannelRegistryError(ChannelRegistryError::InstanceNotFound{instanceID});
        return std::move(*entry);
    }

    // An instance removed while its change was being stored stays removed.
    void putIfPresent(CacheEntry entry) {
        cache_.withValue([&entry](Cache& cache) {
            // Found again by identifier, and replaced rather than inserted, so that a late update
            // cannot bring back a removed instance.
            const auto found = cache.find(entry.row.instanceID);
            if (found != cache.end()) found->second = std::move(entry);
        });
    }

    // Runs `body` on the entry that an add put in, unless a load has replaced it meanwhile.
    template <class Body>
    void withOwnEntry(const ChannelInstanceID& instanceID, const OutputChannelPtr& channel, Body body) {
        cache_.withValue([&](Cache& cache) {
            const auto found = cache.find(instanceID);
            if (found != cache.end() && found->second.channel == channel) body(cache, found);
        });
    }

    // The list is read under the observers' lock so that every observer gets the lists in the
    // order of the changes; sending never blocks.
    void notifyObservers() {
        std::lock_guard lock(observersMutex_);
        const auto rows = allChannelInstances();
        // Every observer gets the complete list rather than a description of what changed, so a
        // reader needs no earlier list to make sense of it.
        for (const auto& [key, buffer] : observers_)
            buffer->send(rows);
    }

    // Takes observersMutex_, so a stream must not be ended by code that already holds it.
    void dropObserver(std::uint64_t key) {
        std::lock_guard lock(observersMutex_);
        observers_.erase(key);
    }

    void markReady() {
        {
            // The flag is set under the mutex that waitUntilReady holds while it checks. Without
            // it the notification could fall between a waiter's check and its sleep and be missed.
            std::lock_guard lock(readyMutex_);
            isLoaded_ = true;
        }
        readyChanged_.notify_all();
    }

    const ChannelInstancePersistence persistence_;
    const ChannelPublicationPersistence publicationPersistence_;
    const OutboxPersistence outboxPersistence_;
    const KeychainFactory keychainFactory_;
    const ChannelFactory factory_;
    const ChannelTypeCatalog channelTypes_;
    const platform::DateGenerator dates_;

    // Mutable because the const readers also go through withValue, which takes the lock.
    mutable platform::LockIsolated<Cache> cache_;

    std::mutex observersMutex_;
    // Sharing each buffer with its stream means that either side can let go first.
    std::map<std::uint64_t, std::shared_ptr<platform::AsyncChannel<ChannelInstanceList>>> observers_;
    // Counts up and is never reused, so ending an old stream cannot remove a newer observer.
    std::uint64_t nextObserverKey_ = 0;

    std::mutex readyMutex_;
    // The _any variant is needed for the wait that takes a stop_token; std::condition_variable has
    // none.
    std::condition_variable_any readyChanged_;
    // Goes from false to true once and never back, also across later loads.
    bool isLoaded_ = false;
};

} // namespace

// The base class is initialised first, so the text is built from errorCase before it is moved into
// case_.
ChannelRegistryError::ChannelRegistryError(Case errorCase)
    : std::runtime_error(describe(errorCase)), case_(std::move(errorCase)) {}

// Each function below holds a shared_ptr to the same object. Copies of the returned
// ChannelRegistry therefore act on one cache, and that object lives as long as the last copied
// function does.
ChannelRegistry ChannelRegistry::makeLive(ChannelInstancePersistence persistence,
                                          ChannelPublicationPersistence publicationPersistence,
                                          OutboxPersistence outboxPersistence,
                                          KeychainFactory keychainFactory, ChannelFactory factory) {
    const auto live = std::make_shared<LiveChannelRegistry>(
        std::move(persistence), std::move(publicationPersistence), std::move(outboxPersistence),
        std::move(keychainFactory), std::move(factory));
    return {
        .availableChannels = [live] { return live->availableChannels(); },
        .channel = [live](ChannelType type) { return live->channel(type); },
        .isEnabled = [live](ChannelType type) { return live->isEnabled(type); },
        .isConfigured = [live](ChannelType type) { return live->isConfigured(type); },
        .loadInstances = [live] { live->loadInstances(); },
        .waitUntilReady = [live](std::stop_token stop) { live->waitUntilReady(std::move(stop)); },
        .refreshConfiguredStates = [live] { live->refreshConfiguredStates(); },
        .allInstances = [live] { return live->allInstances(); },
        .enabledInstances = [live] { return live->enabledInstances(); },
        .instance = [live](const ChannelInstanceID& instanceID) { return live->instance(instanceID); },
        .instancesOfType = [live](ChannelType type) { return live->instancesOfType(type); },
        .isInstanceConfigured =
            [live](const ChannelInstanceID& instanceID) { return live->isInstanceConfigured(instanceID); },
        .addInstance =
            [live](ChannelType type, const std::string& displayName,
                   const ChannelInstance::Configuration& config) {
                return live->addInstance(type, displayName, config);
            },
        .removeInstance =
            [live](const ChannelInstanceID& instanceID, bool deleteAssociatedData) {
                live->removeInstance(instanceID, deleteAssociatedData);
            },
        .updateInstance = [live](const ChannelInstance& instance) { live->updateInstance(instance); },
        .allChannelInstances = [live] { return live->allChannelInstances(); },
        .setEnabled = [live](const ChannelInstanceID& instanceID,
                             bool isEnabled) { live->setEnabled(instanceID, isEnabled); },
        .observeInstances = [live] { return live->observeInstances(); },
        .regenerateAllExportFiles = [live] { live->regenerateAllExportFiles(); },
    };
}

// Only collects the dependencies; no instance is read until loadInstances is called. Until then
// the registry answers from an empty cache.
ChannelRegistry ChannelRegistryKey::liveValue() {
    return ChannelRegistry::makeLive(
        platform::dependency<ChannelInstancePersistenceKey>(),
        platform::dependency<ChannelPublicationPersistenceKey>(),
        platform::dependency<OutboxPersistenceKey>(),
        [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
        ChannelFactory(platform::dependency<ChannelTypeCatalogKey>().channelRegistrations()));
}

// A registry without instances for tests. The queries give empty, null or false answers, and
// waiting and refreshing return at once. Loading, the changing functions and the export report an
// unimplemented call, so a test that depends on one has to supply its own, by assigning the field.
ChannelRegistry ChannelRegistryKey::testValue() {
    using platform::unimplemented;
    return {
        .availableChannels = [] { return std::vector<OutputChannelType>{}; },
        .channel = [](ChannelType) { return OutputChannelPtr{}; },
        .isEnabled = [](ChannelType) { return false; },
        .isConfigured = [](ChannelType) { return false; },
        .loadInstances = unimplemented<void()>("ChannelRegistry.loadInstances"),
        .waitUntilReady = [](std::stop_token) {},
        .refreshConfiguredStates = [] {},
        .allInstances = [] { return std::vector<OutputChannelPtr>{}; },
        .enabledInstances = [] { return std::vector<OutputChannelPtr>{}; },
        .instance = [](const ChannelInstanceID&) { return OutputChannelPtr{}; },
        .instancesOfType = [](ChannelType) { return std::vector<OutputChannelPtr>{}; },
        .isInstanceConfigured = [](const ChannelInstanceID&) { return false; },
        .addInstance = unimplemented<ChannelInstanceID(ChannelType, const std::string&,
                                                       const ChannelInstance::Configuration&)>(
            "ChannelRegistry.addInstance"),
        .removeInstance =
            unimplemented<void(const ChannelInstanceID&, bool)>("ChannelRegistry.removeInstance"),
        .updateInstance = unimplemented<void(const ChannelInstance&)>("ChannelRegistry.updateInstance"),
        .allChannelInstances = [] { return ChannelInstanceList{}; },
        .setEnabled = unimplemented<void(const ChannelInstanceID&, bool)>("ChannelRegistry.setEnabled"),
        .observeInstances =
            [] {
                auto buffer = std::make_shared<platform::AsyncChannel<ChannelInstanceList>>();
                // Queues one empty list and closes the buffer, so a reader gets the same first
                // element as from a registry without instances and is not left waiting for changes
                // that cannot come.
                buffer->send({});
                buffer->close();
                return AsyncStream<ChannelInstanceList>(
                    [buffer](std::stop_token stop) { return buffer->next(std::move(stop)); }, nullptr);
            },
        .regenerateAllExportFiles =
            [] { platform::reportUnimplemented("ChannelRegistry.regenerateAllExportFiles"); },
    };
}

} // namespace orvell
