/*
 * Builds the launch's database steps as closures that do no work until they are called. The live
 * steps share one migration object and look the database up by its dependency key each time they
 * run. The test steps are placeholders, so a test has to supply the ones it expects to be called.
 */
#include "core/lifecycle/LaunchDataSteps.h"

#include "core/channels/registry/StandardChannels.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/lifecycle/migrations/ChannelInstanceMigration.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <memory>

namespace orvell {

LaunchDataSteps LaunchDataStepsKey::liveValue() {
    // The legacy setups are taken from the channel type catalogue once, when the value is made.
    // The shared pointer keeps the migration alive as long as one copied step still holds it.
    const auto migration = std::make_shared<const ChannelInstanceMigration>(
        legacyChannelSetups(platform::dependency<ChannelTypeCatalogKey>()));
    return {
        .openDatabase = [] { platform::dependency<TrackDatabaseKey>(); },
        .renameLegacyChannelTypes =
            [migration] {
                // The rename works on a connection within a single write of the queue, while the
                // other three steps are handed the database object itself.
                platform::dependency<TrackDatabaseKey>()->dbQueue().write(
                    [&](platform::Database& db) { migration->renameLegacyChannelTypes(db); });
            },
        .migrateChannelInstances = [migration] { migration->migrateIfNeeded(*platform::dependency<TrackDatabaseKey>()); },
        .backfillMissingConfigKeys =
            [migration] { migration->backfillMissingConfigKeys(*platform::dependency<TrackDatabaseKey>()); },
        .backfillKeychainCredentials =
            [migration] { migration->backfillKeychainCredentialsIfNeeded(*platform::dependency<TrackDatabaseKey>()); },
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
