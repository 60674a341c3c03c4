#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackDatabase.h"
#include "platform/database/Database.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The launch steps that bring any installation to channel instances kept in "channel_instances"
// with per-instance configuration and keychain items, and keep them complete. Older versions had
// one channel per type, configured by global settings, with one keychain service per type.
//
// The launch runs all four steps in this order, after the database is open and before the
// channel registry loads; the first that throws ends the sequence for this launch:
//
//     database.dbQueue().write([](platform::Database& db) {
//         ChannelInstanceMigration::renameLegacyChannelTypes(db);
//     });
//     ChannelInstanceMigration::migrateIfNeeded(database);
//     ChannelInstanceMigration::backfillMissingConfigKeys(database);
//     ChannelInstanceMigration::backfillKeychainCredentialsIfNeeded(database);
//
// Each step does nothing once its work is done. Settings are read from the standard user
// defaults, keychain items through the KeychainKey dependency and the time from DateGeneratorKey.
// Database errors are thrown unchanged; keychain failures are logged, never thrown.
class ChannelInstanceMigration {
public:
    ChannelInstanceMigration() = delete;

    struct LegacyTypeAlias {
        ChannelType type;
        std::string_view legacyRawValue;
    };
    // Raw values older versions stored for a type that has since been renamed.
    static std::span<const LegacyTypeAlias> legacyTypeAliases();

    struct LegacyKeychainItems {
        ChannelType type;
        std::vector<std::string> keys;
    };
    // The items older versions kept in each type's single keychain service.
    static const std::vector<LegacyKeychainItems>& legacyKeychainKeys();

    // The types in the order the import creates them (their sort order); seeding creates the
    // first eleven.
    static std::span<const ChannelType> importOrder();

    // Rewrites legacy type raw values in stored instances, outbox entries and publications; runs
    // inside the caller's write transaction and throws the first statement's error.
    static void renameLegacyChannelTypes(platform::Database& db);

    // When no instance is stored: imports the legacy settings of an upgraded installation, once,
    // else seeds the default instances.
    static void migrateIfNeeded(TrackDatabase& db);
    // Stores one instance per type from the legacy settings, all or none, marks the import as
    // done and then copies the legacy keychain items.
    static void migrateFromUserDefaults(TrackDatabase& db);
    // Stores the eleven default instances, disabled and without configuration, all or none.
    static void seedDefaults(TrackDatabase& db);

    // Adds to every stored instance the configuration keys of legacyConfig() it lacks; present
    // keys keep their values.
    static void backfillMissingConfigKeys(TrackDatabase& db);

    // Until one run has gone without failures, gives every instance of a type with legacy
    // keychain items those of the items it lacks. Throws only when the instances cannot be read.
    static void backfillKeychainCredentialsIfNeeded(TrackDatabase& db);

    // Copies the items from the type's legacy store to the store of the instance whose
    // identifier is the type's raw value, replacing items already there. Failures are logged.
    static void copyKeychainEntries(ChannelType type, const std::vector<std::string>& keys);

    // The configuration map that the legacy settings give an instance of the type; also the
    // default keys of the configuration backfill.
    static ChannelInstance::Configuration legacyConfig(ChannelType type);
    // The display name the legacy settings give an instance of the type.
    static std::string legacyDisplayName(ChannelType type);

    // Set once the legacy settings were imported, so that an installation whose user later
    // deleted every instance does not get the legacy channels and credentials back.
    static constexpr std::string_view didImportLegacyChannelsKey = "didImportLegacyChannels";
    static constexpr std::string_view didBackfillLegacyKeychainKey = "didBackfillLegacyKeychain";
};

} // namespace orvell
