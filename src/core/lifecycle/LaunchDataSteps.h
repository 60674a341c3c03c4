#pragma once

#include <functional>

namespace orvell {

// The database steps of the launch, in the order the launch runs them. Each blocks and throws
// what its step throws; call them off the main queue.
struct LaunchDataSteps {
    // Makes sure the history database is open; the application opens it at start-up.
    std::function<void()> openDatabase;
    // The channel-instance migration steps of ChannelInstanceMigration.
    std::function<void()> renameLegacyChannelTypes;
    std::function<void()> migrateChannelInstances;
    std::function<void()> backfillMissingConfigKeys;
    std::function<void()> backfillKeychainCredentials;
};

// Live: the database of TrackDatabaseKey and ChannelInstanceMigration over it, read as each step
// runs. Test: every step reports "LaunchDataSteps.<step>" and throws.
struct LaunchDataStepsKey {
    using Value = LaunchDataSteps;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
