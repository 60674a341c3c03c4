#pragma once

#include <functional>

namespace orvell {

// The database steps of the launch, in the order the launch runs them. Each blocks and throws
// what its step throws; call them off the main queue.
struct LaunchDataSteps {
    // Opens (creating and migrating) the shared track database.
    std::function<void()> openDatabase;
    // The channel-instance migration steps of ChannelInstanceMigration.
    std::function<void()> renameLegacyChannelTypes;
    std::function<void()> migrateChannelInstances;
    std::function<void()> backfillMissingConfigKeys;
    std::function<void()> backfillKeychainCredentials;
};

// Live: TrackDatabase::shared() and ChannelInstanceMigration over it. Test: every step reports
// "LaunchDataSteps.<step>" and throws.
struct LaunchDataStepsKey {
    using Value = LaunchDataSteps;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
