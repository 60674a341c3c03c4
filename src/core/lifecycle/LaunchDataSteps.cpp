#include "core/lifecycle/LaunchDataSteps.h"

#include "core/database/ChannelInstanceMigration.h"
#include "core/database/TrackDatabase.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

LaunchDataSteps LaunchDataStepsKey::liveValue() {
    return {
        .openDatabase = [] { TrackDatabase::shared(); },
        .renameLegacyChannelTypes =
            [] {
                TrackDatabase::shared().dbQueue().write(
                    [](platform::Database& db) { ChannelInstanceMigration::renameLegacyChannelTypes(db); });
            },
        .migrateChannelInstances = [] { ChannelInstanceMigration::migrateIfNeeded(TrackDatabase::shared()); },
        .backfillMissingConfigKeys =
            [] { ChannelInstanceMigration::backfillMissingConfigKeys(TrackDatabase::shared()); },
        .backfillKeychainCredentials =
            [] { ChannelInstanceMigration::backfillKeychainCredentialsIfNeeded(TrackDatabase::shared()); },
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
