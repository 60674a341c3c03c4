#include "core/lifecycle/LaunchDataSteps.h"

#include "core/database/ChannelInstanceMigration.h"
#include "core/database/TrackDatabaseKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

LaunchDataSteps LaunchDataStepsKey::liveValue() {
    return {
        .openDatabase = [] { platform::dependency<TrackDatabaseKey>(); },
        .renameLegacyChannelTypes =
            [] {
                platform::dependency<TrackDatabaseKey>()->dbQueue().write(
                    [](platform::Database& db) { ChannelInstanceMigration::renameLegacyChannelTypes(db); });
            },
        .migrateChannelInstances =
            [] { ChannelInstanceMigration::migrateIfNeeded(*platform::dependency<TrackDatabaseKey>()); },
        .backfillMissingConfigKeys =
            [] {
                ChannelInstanceMigration::backfillMissingConfigKeys(
                    *platform::dependency<TrackDatabaseKey>());
            },
        .backfillKeychainCredentials =
            [] {
                ChannelInstanceMigration::backfillKeychainCredentialsIfNeeded(
                    *platform::dependency<TrackDatabaseKey>());
            },
    };
}

LaunchDataSteps LaunchDataStepsKey::testValue() {
    using platform::unimplemented;
    return {
        .openDatabase = unimplemented<void()>("LaunchDataSteps.openDatabase"),
        .renameLegacyChannelTypes = unimplemented<void()>("LaunchDataSteps.renameLegacyChannelTypes"),
        .migrateChannelInstances = unimplemented<void()>("LaunchDataSteps.migrateChannelInstances"),
        .backfillMissingConfigKeys = unimplemented<void()>("LaunchDataSteps.backfillMissingConfigKeys"),
        .backfillKeychainCredentials = unimplemented<void()>("LaunchDataSteps.backfillKeychainCredentials"),
    };
}

} // namespace orvell
