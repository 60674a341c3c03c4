#include "core/lifecycle/LaunchDataSteps.h"

#include "core/channels/StandardChannels.h"
#include "core/database/ChannelInstanceMigration.h"
#include "core/database/TrackDatabase.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <memory>

namespace orvell {

LaunchDataSteps LaunchDataStepsKey::liveValue() {
    const auto migration = std::make_shared<const ChannelInstanceMigration>(
        legacyChannelSetups(platform::dependency<ChannelTypeCatalogKey>()));
    return {
        .openDatabase = [] { TrackDatabase::shared(); },
        .renameLegacyChannelTypes =
            [migration] {
                TrackDatabase::shared().dbQueue().write(
                    [&](platform::Database& db) { migration->renameLegacyChannelTypes(db); });
            },
        .migrateChannelInstances = [migration] { migration->migrateIfNeeded(TrackDatabase::shared()); },
        .backfillMissingConfigKeys =
            [migration] { migration->backfillMissingConfigKeys(TrackDatabase::shared()); },
        .backfillKeychainCredentials =
            [migration] { migration->backfillKeychainCredentialsIfNeeded(TrackDatabase::shared()); },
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
