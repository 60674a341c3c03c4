/*
 * Older installations' settings, type names and credentials are turned into rows of
 * "channel_instances" and per-instance keychain items. The LegacyChannelSetup list drives this: it
 * names the former raw value, the settings to read and the keychain items of a type. Renaming
 * comes first because the later steps match stored rows by their current type. An empty table is
 * then filled by import or seed, and the two backfills work on whatever rows exist. Two flags in
 * the user defaults record a finished import and keychain backfill; the other steps learn from the
 * database whether work is left.
 */
#include "core/lifecycle/migrations/ChannelInstanceMigration.h"

#include "core/channels/framework/ChannelKeychain.h"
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
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view logCategory = "ChannelInstanceMigration";
constexpr std::string_view enabledChannelsKey = "enabledChannels";

std::shared_ptr<platform::UserDefaults> settings() {
    return platform::dependency<platform::UserDefaultsKey>();
}

// Applies an entry's rule to the stored setting. An empty result leaves the key out of the
// configuration; only the nonBlankText rule can give one, the others fall back to the entry's own
// value.
std::optional<std::string> legacyValue(const platform::UserDefaults& defaults,
                                       const LegacyConfigEntry& entry) {
    switch (entry.rule) {
    case LegacyRule::boolean:
        // A setting that is absent or not a Boolean takes the entry's value. With the default
        // "true", a stored false gives "false", while the text "yes" gives "true".
        return defaults.boolValue(entry.setting).value_or(entry.value == "true") ? "true" : "false";
    case LegacyRule::nonBlankText: {
        auto text = defaults.stringValue(entry.setting);
        if (!text || plintha::isBlank(*text)) return std::nullopt;
        // The blank check only decides whether the text counts; the text itself keeps its outer
        // spaces.
        return text;
    }
    case LegacyRule::text:
        // A stored empty text is a value here and is kept, so a template the user cleared does not
        // return to the default.
        return defaults.stringValue(entry.setting).value_or(entry.value);
    case LegacyRule::oneOf: {
        const auto text = defaults.stringValue(entry.setting);
        // Text outside the accepted list is replaced by the default, not dropped, so the key is
        // present either way.
        if (!text || std::ranges::find(entry.accepted, *text) == entry.accepted.end()) return entry.value;
        return text;
    }
    case LegacyRule::fixed:
        break;
    }
    return entry.value;
}

std::vector<ChannelInstance> fetchInstances(TrackDatabase& db) {
    return db.dbQueue().read([](platform::Database& database) {
        return fetchRecords<ChannelInstance>(database, "SELECT " + recordColumns<ChannelInstance>() +
                                                           " FROM channel_instances ORDER BY sort_order");
    });
}

void insertInstances(TrackDatabase& db, const std::vector<ChannelInstance>& instances) {
    // The rows share one write, so a failing insert leaves none of them. The table then stays
    // empty and the next launch can try again.
    db.dbQueue().write([&](platform::Database& database) {
        for (const auto& instance : instances)
            insertRecord(database, instance);
    });
}

// Looks for the current and the former raw value, since the rename step changes database rows but
// not this settings list. An old list with "lbCompatible1" thus still enables lbCompatible.
bool isEnabledByLegacySettings(const LegacyChannelSetup& setup,
                               const std::vector<std::string>& enabledChannels) {
    const auto named = [&](std::string_view raw) {
        return std::ranges::find(enabledChannels, raw) != enabledChannels.end();
    };
    return named(rawValue(setup.type)) || (setup.formerRawValue && named(*setup.formerRawValue));
}

ChannelKeychain legacyKeychain(const LegacyChannelSetup& setup) {
    return ChannelKeychain::legacy(setup.type, setup.keychainService);
}

// Display names must be unique. The fixed default names stay; a name the user chose that repeats
// one of them gets the lowest free number appended, instead of failing the whole import at every
// launch.
void makeDisplayNamesUnique(std::vector<ChannelInstance>& instances) {
    const auto hasDefaultName = [](const ChannelInstance& instance) {
        return instance.displayName == defaultDisplayName(instance.channelType);
    };
    std::set<std::string, std::less<>> taken;
    // Reserves the default names first. Otherwise a user's name early in the list could take the
    // default name of a type further down.
    for (const auto& instance : instances) {
        if (hasDefaultName(instance)) taken.insert(instance.displayName);
    }
    for (auto& instance : instances) {
        if (hasDefaultName(instance)) continue;
        auto name = instance.displayName;
        // The number is added to the original name, not to the last attempt: if "Maloja" and
        // "Maloja 2" are taken, the next try is "Maloja 3".
        for (std::int64_t number = 2; taken.contains(name); ++number)
            name = fmt::format("{} {}", instance.displayName, number);
        if (name != instance.displayName) {
            plintha::log(logCategory, fmt::format("Display name '{}' of {} is taken, imported as '{}'",
                                                  instance.displayName, instance.instanceID.rawValue, name));
            instance.displayName = name;
        }
        // Chosen names are reserved too, so two equal user names also end up different.
        taken.insert(instance.displayName);
    }
}

// Copies one item from a legacy store. A missing legacy item is no failure; a keychain failure
// is logged and makes the result false. With `keepExisting` an item the target already has stays,
// and a target that cannot be read is left alone: the item there may be newer than the legacy one.
bool transferItem(const ChannelKeychain& source, const ChannelKeychain& target, const std::string& key,
                  ChannelType type, std::string_view verb, bool keepExisting) {
    try {
        // The target is read before the source and inside the try block, so an unreadable target
        // reaches the catch before anything is written. An item holding an empty string counts as
        // present.
        if (keepExisting && target.string(key)) return true;
        // A missing source item leaves the target as it is, even when existing items may be
        // replaced; nothing is deleted here.
        if (const auto value = source.string(key)) target.set(*value, key);
        return true;
    } catch (const platform::KeychainError& error) {
        plintha::logError(logCategory, error,
                          fmt::format("Failed to {} keychain entry '{}' for {}", verb, key, rawValue(type)));
        return false;
    }
}

} // namespace

ChannelInstanceMigration::ChannelInstanceMigration(std::vector<LegacyChannelSetup> types)
    : types_(std::move(types)) {}

// The result points into types_, so it is valid as long as this migration object.
const LegacyChannelSetup* ChannelInstanceMigration::setupOf(ChannelType type) const {
    const auto found = std::ranges::find(types_, type, &LegacyChannelSetup::type);
    return found == types_.end() ? nullptr : &*found;
}

void ChannelInstanceMigration::renameLegacyChannelTypes(platform::Database& db) const {
    for (const auto& setup : types_) {
        if (!setup.formerRawValue) continue;
        const std::string newType(rawValue(setup.type));
        const std::string newPrefix = newType + ":";
        const std::string& legacyType = *setup.formerRawValue;
        const std::string legacyPrefix = legacyType + ":";
        // SQL's substr counts from 1, so the suffix starts one past the prefix. "lbCompatible1:"
        // has 14 characters, so position 15 of "lbCompatible1:1A2B" begins "1A2B", and the result
        // is "lbCompatible:1A2B".
        const auto suffixStart = static_cast<std::int64_t>(legacyPrefix.size()) + 1;

        db.execute("UPDATE channel_instances SET channel_type = ? WHERE channel_type = ?", newType,
                   legacyType);
        // An identifier is either the bare raw value or the raw value, a colon and a suffix. The
        // bare form is handled here and the other one below.
        db.execute("UPDATE channel_instances SET instance_id = ? WHERE instance_id = ?", newType, legacyType);
        // The colon belongs to the pattern, so "lbCompatible10:..." is not taken for an instance
        // of "lbCompatible1".
        db.execute("UPDATE channel_instances\nSET instance_id = ? || substr(instance_id, ?)\nWHERE "
                   "instance_id LIKE ? "
                   "|| '%'",
                   newPrefix, suffixStart, legacyPrefix);
        // Both tables refer to instances by identifier and have to follow the rename. Their names
        // are formatted into the SQL because a bound parameter can't stand for a table name.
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

void ChannelInstanceMigration::migrateIfNeeded(TrackDatabase& db) const {
    const auto count = db.dbQueue().read([](platform::Database& database) {
        return database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM channel_instances");
    });
    // A single stored row is enough to rule out both import and seed, so a partly emptied list is
    // not filled up again.
    if (count > 0) return;

    const auto defaults = settings();
    // The presence of the key marks an upgraded installation, whatever it holds; an empty list
    // counts as well.
    const bool isUpgrade = defaults->contains(enabledChannelsKey);
    const bool didImport = defaults->boolValue(didImportLegacyChannelsKey).value_or(false);
    if (isUpgrade && !didImport) {
        migrateFromUserDefaults(db);
    } else {
        seedDefaults(db);
    }
}

void ChannelInstanceMigration::migrateFromUserDefaults(TrackDatabase& db) const {
    const auto defaults = settings();
    // The fallback applies when the setting is absent or not a list of strings. An empty list is
    // kept and enables nothing.
    const auto enabledChannels = defaults->stringArrayValue(enabledChannelsKey)
                                     .value_or(std::vector<std::string>{"appleMusic", "files"});
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();

    std::vector<ChannelInstance> instances;
    // isSeeded is not looked at here: an import stores the types a fresh installation goes without
    // too, and disabled ones as well.
    for (const auto& setup : types_) {
        instances.push_back(ChannelInstance{
            .instanceID = ChannelInstanceID{std::string(rawValue(setup.type))},
            .channelType = setup.type,
            .displayName = legacyDisplayName(setup.type),
            .isEnabled = isEnabledByLegacySettings(setup, enabledChannels),
            .config = legacyConfig(setup.type),
            .sortOrder = static_cast<int>(instances.size()),
            .createdAt = now,
        });
    }
    makeDisplayNamesUnique(instances);
    insertInstances(db, instances);
    // Set after the rows are stored, so a failed insert leaves the import open for the next
    // launch. If the app ends between the two, the stored rows prevent a second import.
    defaults->set(didImportLegacyChannelsKey, true);
    plintha::log(logCategory,
                 fmt::format("Migrated {} channel instances from UserDefaults", instances.size()));

    // Comes last because a keychain failure is only logged. Items the instance then still lacks
    // are picked up by the keychain backfill.
    for (const auto& setup : types_) {
        if (!setup.keychainItems.empty()) copyKeychainEntries(setup.type, setup.keychainItems);
    }
}

void ChannelInstanceMigration::seedDefaults(TrackDatabase& db) const {
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();
    std::vector<ChannelInstance> instances;
    for (const auto& setup : types_) {
        if (!setup.isSeeded) continue;
        // The configuration stays empty because backfillMissingConfigKeys fills it later in the
        // launch. The sort order comes from the list built so far, so skipped types leave no gaps.
        instances.push_back(ChannelInstance{
            .instanceID = ChannelInstanceID{std::string(rawValue(setup.type))},
            .channelType = setup.type,
            .displayName = std::string(defaultDisplayName(setup.type)),
            .isEnabled = false,
            .config = {},
            .sortOrder = static_cast<int>(instances.size()),
            .createdAt = now,
        });
    }
    insertInstances(db, instances);
    plintha::log(logCategory, fmt::format("Seeded {} default channel instances", instances.size()));
}

void ChannelInstanceMigration::backfillMissingConfigKeys(TrackDatabase& db) const {
    std::vector<ChannelInstance> updated;
    for (auto& instance : fetchInstances(db)) {
        bool gainedKey = false;
        for (auto& [key, value] : legacyConfig(instance.channelType))
            gainedKey |= instance.config.try_emplace(key, std::move(value)).second;
        if (gainedKey) updated.push_back(std::move(instance));
    }
    // Complete instances cause neither a write nor a log line, which keeps later launches quiet.
    if (updated.empty()) return;

    db.dbQueue().write([&](platform::Database& database) {
        for (const auto& instance : updated)
            updateRecord(database, instance);
    });
    // The views point into the strings of `updated`, which must not change until the line is
    // logged.
    std::vector<std::string_view> identifiers;
    for (const auto& instance : updated)
        identifiers.push_back(instance.instanceID.rawValue);
    plintha::log(logCategory, fmt::format("Backfilled config keys for {} channel instances: {}",
                                          updated.size(), fmt::join(identifiers, ", ")));
}

void ChannelInstanceMigration::backfillKeychainCredentialsIfNeeded(TrackDatabase& db) const {
    const auto defaults = settings();
    if (defaults->boolValue(didBackfillLegacyKeychainKey).value_or(false)) return;

    const auto instances = fetchInstances(db);
    bool hadFailures = false;
    for (const auto& setup : types_) {
        if (setup.keychainItems.empty()) continue;
        // One legacy store serves all stored instances of the type, including those with a suffix
        // in their identifier.
        const auto source = legacyKeychain(setup);
        for (const auto& instance : instances) {
            if (instance.channelType != setup.type) continue;
            const ChannelKeychain target(instance.instanceID);
            for (const auto& key : setup.keychainItems) {
                // A failure does not stop the loops, so the other items still get their chance.
                // Repeating the run is harmless, as items already copied are kept.
                if (!transferItem(source, target, key, setup.type, "backfill", true)) hadFailures = true;
            }
        }
    }

    if (hadFailures) {
        plintha::log(logCategory, "Legacy keychain backfill had failures, will retry next launch");
        return;
    }
    // Missing legacy items are no failure, so an installation without old credentials is marked as
    // done after its first run.
    defaults->set(didBackfillLegacyKeychainKey, true);
    plintha::log(logCategory, "Legacy keychain backfill completed");
}

void ChannelInstanceMigration::copyKeychainEntries(ChannelType type,
                                                   const std::vector<std::string>& keys) const {
    const auto* setup = setupOf(type);
    // A type without a setup still has a legacy store, addressed without a service name of its
    // own.
    const auto source = setup ? legacyKeychain(*setup) : ChannelKeychain::legacy(type, std::nullopt);
    const ChannelKeychain target(ChannelInstanceID{std::string(rawValue(type))});
    for (const auto& key : keys)
        transferItem(source, target, key, type, "copy", false);
}

ChannelInstance::Configuration ChannelInstanceMigration::legacyConfig(ChannelType type) const {
    ChannelInstance::Configuration config;
    const auto* setup = setupOf(type);
    if (setup == nullptr) return config;
    const auto defaults = settings();
    for (const auto& entry : setup->config) {
        // An entry without a value adds no key. If two entries share a key, emplace keeps the
        // first.
        if (auto value = legacyValue(*defaults, entry)) config.emplace(entry.key, std::move(*value));
    }
    return config;
}

std::string ChannelInstanceMigration::legacyDisplayName(ChannelType type) const {
    const auto* setup = setupOf(type);
    if (setup && setup->displayNameSetting) {
        const auto name = settings()->stringValue(*setup->displayNameSetting);
        // A blank name falls through to the default, while other text is returned as typed,
        // including outer spaces.
        if (name && !plintha::isBlank(*name)) return *name;
    }
    return std::string(defaultDisplayName(type));
}

} // namespace orvell
