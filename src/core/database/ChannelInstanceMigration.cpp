/*
 * Fills the channel_instances table from the older settings and keychain layout, and repairs what
 * it holds. An empty table gets either an import of the legacy settings or a set of disabled
 * defaults; the two backfills add configuration keys and credentials that stored instances lack.
 * The tables at the top drive this: the aliases serve both the renaming and the import, and the
 * configuration entries serve both the import and the backfill. Two flags in the user defaults
 * record that the import and the keychain backfill are done.
 */
#include "core/database/ChannelInstanceMigration.h"

#include "core/channels/ChannelKeychain.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/database/Record.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainError.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view logCategory = "ChannelInstanceMigration";
constexpr std::string_view enabledChannelsKey = "enabledChannels";
// Takes the types of typesInImportOrder up to bluesky, leaving out lbCompatible and customRocksky,
// which stand last there. Reordering or inserting types changes what is seeded.
constexpr std::size_t seededCount = 11;

// Raw values that these types had in stored rows and settings. They are no longer raw values of
// ChannelType, so text that holds one has to be mapped through this table.
constexpr std::array<ChannelInstanceMigration::LegacyTypeAlias, 2> typeAliases{{
    {ChannelType::lbCompatible, "lbCompatible1"},
    {ChannelType::customRocksky, "rockskyCompatible"},
}};

// The position becomes the sort order of the created instances, and the leading part is what a
// fresh table is seeded with.
constexpr std::array<ChannelType, 13> typesInImportOrder{
    ChannelType::lastfm,       ChannelType::listenbrainz, ChannelType::maloja,  ChannelType::rocksky,
    ChannelType::appleMusic,   ChannelType::spotify,      ChannelType::deezer,  ChannelType::files,
    ChannelType::shortcuts,    ChannelType::activitypub,  ChannelType::bluesky, ChannelType::lbCompatible,
    ChannelType::customRocksky};

// How a configuration key gets its value from the legacy settings.
enum class LegacyRule {
    // A Boolean setting, written "true" or "false"; `value` is the default.
    boolean,
    // A text setting, only when it is not blank.
    nonBlankText,
    // A text setting as stored; `value` is the default.
    text,
    // A visibility raw value; an absent or unknown one reads as public.
    visibility,
    // Always `value`; there is no setting.
    fixed,
};

// `key` is the name in the instance's configuration and `setting` the name in the user defaults,
// which is empty for fixed entries. What `value` means depends on the rule; under nonBlankText it
// is not used.
struct LegacyConfigEntry {
    ChannelType type;
    std::string_view key;
    std::string_view setting;
    LegacyRule rule;
    std::string_view value;
};

constexpr std::string_view defaultActivityPubTemplate =
    "🎵 {{title}} by {{artist}}\n\n{{appleMusicURL}}\n\n#NowPlaying #Orvell";

// A row added here reaches new imports and, through backfillMissingConfigKeys, the stored
// instances of that type too. Types without a row, such as maloja, get an empty configuration. The
// size must match the number of rows, since a larger one would silently add value-initialised
// entries.
constexpr std::array<LegacyConfigEntry, 19> legacyConfigEntries{{
    {ChannelType::lastfm, "autoPublish", "lastFMAutoScrobble", LegacyRule::boolean, "true"},
    {ChannelType::listenbrainz, "autoPublish", "listenBrainzAutoScrobble", LegacyRule::boolean, "true"},
    {ChannelType::lbCompatible, "autoPublish", "lbCompatible1AutoScrobble", LegacyRule::boolean, "true"},
    {ChannelType::lbCompatible, "baseURL", "lbCompatible1BaseURL", LegacyRule::nonBlankText, ""},
    {ChannelType::files, "exportJSONL", "filesExportJSONL", LegacyRule::boolean, "true"},
    {ChannelType::files, "exportCSV", "filesExportCSV", LegacyRule::boolean, "false"},
    {ChannelType::files, "folderBookmark", "filesExportFolderBookmark", LegacyRule::nonBlankText, ""},
    {ChannelType::shortcuts, "autoPublish", "shortcutsAutoSend", LegacyRule::boolean, "false"},
    {ChannelType::shortcuts, "autoWorkflow", "shortcutsAutoWorkflow", LegacyRule::nonBlankText, ""},
    {ChannelType::shortcuts, "manualWorkflow", "shortcutsManualWorkflow", LegacyRule::nonBlankText, ""},
    {ChannelType::shortcuts, "onLikeWorkflow", "shortcutsOnLikeWorkflow", LegacyRule::nonBlankText, ""},
    {ChannelType::shortcuts, "onUnlikeWorkflow", "shortcutsOnUnlikeWorkflow", LegacyRule::nonBlankText, ""},
    {ChannelType::shortcuts, "onForgetWorkflow", "shortcutsOnForgetWorkflow", LegacyRule::nonBlankText, ""},
    {ChannelType::activitypub, "autoPostEnabled", "activityPubAutoPostEnabled", LegacyRule::boolean, "false"},
    {ChannelType::activitypub, "autoTemplate", "activityPubAutoTemplate", LegacyRule::text,
     defaultActivityPubTemplate},
    {ChannelType::activitypub, "visibility", "activityPubVisibility", LegacyRule::visibility, "public"},
    {ChannelType::bluesky, "autoPostEnabled", "", LegacyRule::fixed, "false"},
    {ChannelType::bluesky, "autoTemplate", "", LegacyRule::fixed,
     "Now listening to {{title}} by {{artist}} {{appleMusicURL}}"},
    {ChannelType::bluesky, "manualTemplate", "", LegacyRule::fixed,
     "{{title}} by {{artist}} {{appleMusicURL}}"},
}};

// Looked up at each use, so an override of the dependency takes effect at once.
std::shared_ptr<platform::UserDefaults> settings() {
    return platform::dependency<platform::UserDefaultsKey>();
}

// nullopt means that the key is to be left out of the configuration; nonBlankText is the one rule
// that can give it. The others fall back to the entry's value.
std::optional<std::string> legacyValue(const platform::UserDefaults& defaults,
                                       const LegacyConfigEntry& entry) {
    switch (entry.rule) {
    case LegacyRule::boolean:
        // An unset "lastFMAutoScrobble" gives "true" and an unset "filesExportCSV" gives "false",
        // each from its entry's default; a stored Boolean wins over both.
        return defaults.boolValue(entry.setting).value_or(entry.value == "true") ? "true" : "false";
    case LegacyRule::nonBlankText: {
        auto text = defaults.stringValue(entry.setting);
        if (!text || plintha::isBlank(*text)) return std::nullopt;
        return text;
    }
    case LegacyRule::text:
        // Unlike nonBlankText, this keeps a blank text as it is stored; the default applies when
        // there is no text at all.
        return defaults.stringValue(entry.setting).value_or(std::string(entry.value));
    case LegacyRule::visibility: {
        const auto text = defaults.stringValue(entry.setting);
        // Checking against the known raw values keeps an unknown visibility out of the new
        // configuration; it becomes "public" just as an absent one does.
        if (!text || !fromRawValue<ActivityPubPostVisibility>(*text)) return std::string(entry.value);
        return text;
    }
    case LegacyRule::fixed:
        break;
    }
    return std::string(entry.value);
}

std::vector<ChannelInstance> fetchInstances(TrackDatabase& db) {
    return db.dbQueue().read([](platform::Database& database) {
        return fetchRecords<ChannelInstance>(database, "SELECT " + recordColumns<ChannelInstance>() +
                                                           " FROM channel_instances ORDER BY sort_order");
    });
}

void insertInstances(TrackDatabase& db, const std::vector<ChannelInstance>& instances) {
    db.dbQueue().write([&](platform::Database& database) {
        for (const auto& instance : instances)
            insertRecord(database, instance);
    });
}

// The legacy list may hold the current or the older raw value: either "lbCompatible" or
// "lbCompatible1" enables the lbCompatible instance.
bool isEnabledByLegacySettings(ChannelType type, const std::vector<std::string>& enabledChannels) {
    const auto named = [&](std::string_view raw) {
        return std::ranges::find(enabledChannels, raw) != enabledChannels.end();
    };
    if (named(rawValue(type))) return true;
    return std::ranges::any_of(
        typeAliases, [&](const auto& alias) { return alias.type == type && named(alias.legacyRawValue); });
}

// Display names must be unique. The fixed default names stay; a name the user chose that repeats
// one of them gets the lowest free number appended, instead of failing the whole import at every
// launch.
void makeDisplayNamesUnique(std::vector<ChannelInstance>& instances) {
    const auto hasDefaultName = [](const ChannelInstance& instance) {
        return instance.displayName == defaultDisplayName(instance.channelType);
    };
    std::set<std::string, std::less<>> taken;
    // Default names are reserved in a pass of their own, so a chosen name that comes earlier in
    // the list cannot claim the default of a later instance.
    for (const auto& instance : instances) {
        if (hasDefaultName(instance)) taken.insert(instance.displayName);
    }
    for (auto& instance : instances) {
        if (hasDefaultName(instance)) continue;
        auto name = instance.displayName;
        // Candidates are built from the chosen name and not from the previous candidate: with "A"
        // and "A 2" taken, a chosen "A" tries "A 2" and ends as "A 3".
        for (std::int64_t number = 2; taken.contains(name); ++number)
            name = fmt::format("{} {}", instance.displayName, number);
        if (name != instance.displayName) {
            plintha::log(logCategory, fmt::format("Display name '{}' of {} is taken, imported as '{}'",
                                                  instance.displayName, instance.instanceID.rawValue, name));
            instance.displayName = name;
        }
        // Recorded even when unchanged, so that later chosen names are checked against this one
        // too.
        taken.insert(instance.displayName);
    }
}

// Copies one item from a legacy store. A missing legacy item is no failure; a keychain failure
// is logged and makes the result false. With `keepExisting` an item the target already has stays,
// and a target that cannot be read is left alone: the item there may be newer than the legacy one.
bool transferItem(const ChannelKeychain& source, const ChannelKeychain& target, const std::string& key,
                  ChannelType type, std::string_view verb, bool keepExisting) {
    try {
        // If reading the target throws, control goes to the handler before anything is written,
        // which is what leaves an unreadable target alone.
        if (keepExisting && target.string(key)) return true;
        if (const auto value = source.string(key)) target.set(*value, key);
        return true;
    } catch (const platform::KeychainError& error) {
        plintha::logError(logCategory, error,
                          fmt::format("Failed to {} keychain entry '{}' for {}", verb, key, rawValue(type)));
        return false;
    }
}

} // namespace

std::span<const ChannelInstanceMigration::LegacyTypeAlias> ChannelInstanceMigration::legacyTypeAliases() {
    return typeAliases;
}

const std::vector<ChannelInstanceMigration::LegacyKeychainItems>&
ChannelInstanceMigration::legacyKeychainKeys() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The import and the keychain backfill both walk this list; a type that is missing from
    // it has no credentials carried over.
    static const std::vector<LegacyKeychainItems> items{
        {ChannelType::lastfm, {"sessionKey", "username"}},
        {ChannelType::listenbrainz, {"userToken", "username"}},
        {ChannelType::lbCompatible, {"userToken", "username"}},
        {ChannelType::activitypub, {"accessToken", "serverURL", "username"}},
    };
    return items;
}

std::span<const ChannelType> ChannelInstanceMigration::importOrder() {
    return typesInImportOrder;
}

// Works on the stored text with SQL instead of decoding records, because the old names are not raw
// values of ChannelType. A second run finds no old names and changes nothing.
void ChannelInstanceMigration::renameLegacyChannelTypes(platform::Database& db) {
    for (const auto& alias : typeAliases) {
        const std::string newType(rawValue(alias.type));
        const std::string newPrefix = newType + ":";
        const std::string legacyType(alias.legacyRawValue);
        const std::string legacyPrefix = legacyType + ":";
        // SQLite counts characters from 1. "lbCompatible1:" has 14, so the suffix starts at 15,
        // and "lbCompatible1:0A7F" becomes "lbCompatible:" followed by "0A7F".
        const auto suffixStart = static_cast<std::int64_t>(legacyPrefix.size()) + 1;

        db.execute("UPDATE channel_instances SET channel_type = ? WHERE channel_type = ?", newType,
                   legacyType);
        // Identifiers come in two forms, so two updates are needed: this one takes the bare type
        // name, the next one those with a suffix. The colon in its pattern spares identifiers that
        // merely begin with the same letters.
        db.execute("UPDATE channel_instances SET instance_id = ? WHERE instance_id = ?", newType, legacyType);
        db.execute("UPDATE channel_instances\nSET instance_id = ? || substr(instance_id, ?)\nWHERE "
                   "instance_id LIKE ? "
                   "|| '%'",
                   newPrefix, suffixStart, legacyPrefix);
        // These tables refer to instances by identifier and must be renamed along with them, or
        // their rows would keep naming an instance that is gone. The table name is formatted in
        // because SQL parameters cannot stand for identifiers.
        for (const std::string_view table : {"channel_outbox", "channel_publications"}) {
            db.execute(fmt::format("UPDATE {} SET channel_id = ? WHERE channel_id = ?", table), newType,
                       legacyType);
            db.execute(
                fmt::format("UPDATE {}\nSET channel_id = ? || substr(channel_id, ?)\nWHERE channel_id LIKE ? "
                            "|| '%'",
                            table),
                newPrefix, suffixStart, legacyPrefix);
        }
    }
}

// Does nothing as soon as the table holds a single row, so instances that exist are not added to
// or replaced here.
void ChannelInstanceMigration::migrateIfNeeded(TrackDatabase& db) {
    const auto count = db.dbQueue().read([](platform::Database& database) {
        return database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM channel_instances");
    });
    if (count > 0) return;

    const auto defaults = settings();
    const bool isUpgrade = defaults->contains(enabledChannelsKey);
    const bool didImport = defaults->boolValue(didImportLegacyChannelsKey).value_or(false);
    // The presence of the enabled-channels setting marks an earlier installation. If the import
    // was already recorded and the table is empty nonetheless, the defaults are seeded instead of
    // importing the old settings again.
    if (isUpgrade && !didImport) {
        migrateFromUserDefaults(db);
    } else {
        seedDefaults(db);
    }
}

// Creates one instance for each of the 13 types, enabled or not, then carries over the
// credentials. The instances are stored before the keychain is touched.
void ChannelInstanceMigration::migrateFromUserDefaults(TrackDatabase& db) {
    const auto defaults = settings();
    // The fallback covers a setting that exists but cannot be read as a list of texts.
    const auto enabledChannels = defaults->stringArrayValue(enabledChannelsKey)
                                     .value_or(std::vector<std::string>{"appleMusic", "files"});
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();

    std::vector<ChannelInstance> instances;
    for (const auto type : typesInImportOrder) {
        // The identifier is the bare raw value, the same one that copyKeychainEntries builds for
        // its target; the two have to agree or the credentials would land under another instance.
        // The sort order is the list's size before the insertion, so it runs from 0 to 12.
        instances.push_back(ChannelInstance{
            .instanceID = ChannelInstanceID{std::string(rawValue(type))},
            .channelType = type,
            .displayName = legacyDisplayName(type),
            .isEnabled = isEnabledByLegacySettings(type, enabledChannels),
            .config = legacyConfig(type),
            .sortOrder = static_cast<int>(instances.size()),
            .createdAt = now,
        });
    }
    // Has to come before the insertion, as display names must be unique among stored instances.
    makeDisplayNamesUnique(instances);
    insertInstances(db, instances);
    // Set after the insertion, so an exception from the database leaves the import unrecorded.
    defaults->set(didImportLegacyChannelsKey, true);
    plintha::log(logCategory,
                 fmt::format("Migrated {} channel instances from UserDefaults", instances.size()));

    // Failures here are logged and do not undo the import. backfillKeychainCredentialsIfNeeded has
    // a flag of its own and can still fetch the items that were missed.
    for (const auto& [type, keys] : legacyKeychainKeys())
        copyKeychainEntries(type, keys);
}

// Seeds 11 disabled instances whose configuration is empty; backfillMissingConfigKeys adds the
// keys of their types when it runs. The user defaults and the keychain are not consulted, and the
// import flag is not set.
void ChannelInstanceMigration::seedDefaults(TrackDatabase& db) {
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();
    std::vector<ChannelInstance> instances;
    for (const auto type : importOrder().first(seededCount)) {
        instances.push_back(ChannelInstance{
            .instanceID = ChannelInstanceID{std::string(rawValue(type))},
            .channelType = type,
            .displayName = std::string(defaultDisplayName(type)),
            .isEnabled = false,
            .config = {},
            .sortOrder = static_cast<int>(instances.size()),
            .createdAt = now,
        });
    }
    insertInstances(db, instances);
    plintha::log(logCategory, fmt::format("Seeded {} default channel instances", instances.size()));
}

// Adds keys that legacyConfig yields and an instance lacks, for imported and seeded instances
// alike. It keeps no flag: once the keys are there, a further run finds nothing to add and skips
// the write.
void ChannelInstanceMigration::backfillMissingConfigKeys(TrackDatabase& db) {
    std::vector<ChannelInstance> updated;
    for (auto& instance : fetchInstances(db)) {
        bool gainedKey = false;
        // try_emplace leaves an existing value alone, so the user's own choice wins over the
        // legacy one. The |= has no short circuit, so keys after the first gain are still tried.
        for (auto& [key, value] : legacyConfig(instance.channelType))
            gainedKey |= instance.config.try_emplace(key, std::move(value)).second;
        if (gainedKey) updated.push_back(std::move(instance));
    }
    if (updated.empty()) return;

    db.dbQueue().write([&](platform::Database& database) {
        for (const auto& instance : updated)
            updateRecord(database, instance);
    });
    // These views point into `updated`, which must stay unchanged until the message below is
    // formatted.
    std::vector<std::string_view> identifiers;
    for (const auto& instance : updated)
        identifiers.push_back(instance.instanceID.rawValue);
    plintha::log(logCategory, fmt::format("Backfilled config keys for {} channel instances: {}",
                                          updated.size(), fmt::join(identifiers, ", ")));
}

// Copies legacy credentials to the stored instances, filling gaps without overwriting. The flag is
// set only after a run without keychain failures; until then a call goes through all items again.
void ChannelInstanceMigration::backfillKeychainCredentialsIfNeeded(TrackDatabase& db) {
    const auto defaults = settings();
    if (defaults->boolValue(didBackfillLegacyKeychainKey).value_or(false)) return;

    const auto instances = fetchInstances(db);
    bool hadFailures = false;
    for (const auto& [type, keys] : legacyKeychainKeys()) {
        const auto source = ChannelKeychain::legacy(type);
        for (const auto& instance : instances) {
            // All instances of the type take part, so two lbCompatible instances would both
            // receive the legacy token and username where they have none.
            if (instance.channelType != type) continue;
            const ChannelKeychain target(instance.instanceID);
            for (const auto& key : keys) {
                // A failure is noted and the loop goes on, so one unreadable item does not hold up
                // the rest.
                if (!transferItem(source, target, key, type, "backfill", true)) hadFailures = true;
            }
        }
    }

    if (hadFailures) {
        plintha::log(logCategory, "Legacy keychain backfill had failures, will retry next launch");
        // Returning before the flag is set is what makes the retry happen. Items copied this time
        // stay as they are then, because existing ones are kept.
        return;
    }
    defaults->set(didBackfillLegacyKeychainKey, true);
    plintha::log(logCategory, "Legacy keychain backfill completed");
}

// Overwrites what the target holds, unlike the backfill, but a missing legacy item leaves the
// target's item in place. The results are dropped, since transferItem has already logged a
// failure.
void ChannelInstanceMigration::copyKeychainEntries(ChannelType type, const std::vector<std::string>& keys) {
    const auto source = ChannelKeychain::legacy(type);
    const ChannelKeychain target(ChannelInstanceID{std::string(rawValue(type))});
    for (const auto& key : keys)
        transferItem(source, target, key, type, "copy", false);
}

// Gathers the values of one type from the entry table. Defaults are included, so the result can
// hold keys the user never set, while blank workflow names, folders and base URLs are absent.
ChannelInstance::Configuration ChannelInstanceMigration::legacyConfig(ChannelType type) {
    const auto defaults = settings();
    ChannelInstance::Configuration config;
    for (const auto& entry : legacyConfigEntries) {
        if (entry.type != type) continue;
        if (auto value = legacyValue(*defaults, entry)) config.emplace(entry.key, std::move(*value));
    }
    return config;
}

// The lbCompatible type is the one whose legacy name could be chosen. It is returned untrimmed and
// may equal another type's default name, which makeDisplayNamesUnique resolves afterwards.
std::string ChannelInstanceMigration::legacyDisplayName(ChannelType type) {
    if (type == ChannelType::lbCompatible) {
        const auto name = settings()->stringValue("lbCompatible1DisplayName");
        if (name && !plintha::isBlank(*name)) return *name;
    }
    return std::string(defaultDisplayName(type));
}

} // namespace orvell
