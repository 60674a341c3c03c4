#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "core/database/LegacyChannelSetup.h"
#include "core/database/TrackDatabase.h"
#include "platform/database/Database.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The launch steps that bring any installation to channel instances kept in "channel_instances"
// with per-instance configuration and keychain items, and keep them complete. Older versions had
// one channel per type, configured by global settings, with one keychain service per type; how
// they kept each type is the type's LegacyChannelSetup, which its description gives.
//
// The launch runs all four steps in this order, after the database is open and before the
// channel registry loads; the first that throws ends the sequence for this launch:
//
//     const ChannelInstanceMigration migration(setups);
//     database.dbQueue().write([&](platform::Database& db) { migration.renameLegacyChannelTypes(db); });
//     migration.migrateIfNeeded(database);
//     migration.backfillMissingConfigKeys(database);
//     migration.backfillKeychainCredentialsIfNeeded(database);
//
// Each step does nothing once its work is done. Settings are read from the standard user
// defaults, keychain items through the KeychainKey dependency and the time from DateGeneratorKey.
// Database errors are thrown unchanged; keychain failures are logged, never thrown.
class ChannelInstanceMigration {
public:
    // `types` in the order in which the import creates their instances (their sort order).
    explicit ChannelInstanceMigration(std::vector<LegacyChannelSetup> types);

    // Rewrites legacy type raw values in stored instances, outbox entries and publications; runs
    // inside the caller's write transaction and throws the first statement's error.
    void renameLegacyChannelTypes(platform::Database& db) const;

    // When no instance is stored: imports the legacy settings of an upgraded installation, once,
    // else seeds the default instances.
    void migrateIfNeeded(TrackDatabase& db) const;
    // Stores one instance per type from the legacy settings, all or none, marks the import as
    // done and then copies the legacy keychain items.
    void migrateFromUserDefaults(TrackDatabase& db) const;
    // Stores a disabled instance without configuration of each seeded type, all or none.
    void seedDefaults(TrackDatabase& db) const;

    // Adds to every stored instance the configuration keys of legacyConfig() it lacks; present
    // keys keep their values.
    void backfillMissingConfigKeys(TrackDatabase& db) const;

    // Until one run has gone without failures, gives every instance of a type with legacy
    // keychain items those of the items it lacks. Throws only when the instances cannot be read.
    void backfillKeychainCredentialsIfNeeded(TrackDatabase& db) const;

    // Copies the items from the type's legacy store to the store of the instance whose
    // identifier is the type's raw value, replacing items already there. Failures are logged.
    void copyKeychainEntries(ChannelType type, const std::vector<std::string>& keys) const;

    // The configuration map that the legacy settings give an instance of the type; also the
    // default keys of the configuration backfill.
    ChannelInstance::Configuration legacyConfig(ChannelType type) const;
    // The display name the legacy settings give an instance of the type.
    std::string legacyDisplayName(ChannelType type) const;

    // Set once the legacy settings were imported, so that an installation whose user later
    // deleted every instance does not get the legacy channels and credentials back.
    static constexpr std::string_view didImportLegacyChannelsKey = "didImportLegacyChannels";
    static constexpr std::string_view didBackfillLegacyKeychainKey = "didBackfillLegacyKeychain";

private:
    // Nothing for a type the migration was not given.
    const LegacyChannelSetup* setupOf(ChannelType type) const;

    std::vector<LegacyChannelSetup> types_;
};

} // namespace orvell
