/*
 * The migration runs here against a real database in a temporary directory, with a keyring in
 * memory and a fixed time. Some tests run the whole launch sequence, others a single step to pin
 * down its rules. Settings, keyring and database belong to the fixture and outlast a run, so
 * running a step again stands for a later launch of the same installation. Rows with former type
 * names are written in plain SQL, since the record type works with the current channel types.
 * Checks cover rows, configurations, keychain items and log lines, because a keychain failure
 * shows only in the log and in the completion flag.
 */
#include "core/lifecycle/migrations/ChannelInstanceMigration.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/database/MigrationLogger.h"
#include "core/database/Record.h"
#include "core/database/TrackDatabase.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using platform::KeychainError;
using platform::KeychainErrorCode;
using platform::SystemLogLevel;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Configuration = ChannelInstance::Configuration;

// A keyring whose reads or writes fail for chosen services, so that one store can fail while
// another works.
class FaultyKeychain final : public platform::Keychain {
public:
    // The code is up to the test, so a locked keyring and an unavailable one can both be imitated.
    // Refused writes have one fixed code.
    void failReads(const std::string& service, KeychainErrorCode code) { readFailures_[service] = code; }
    void failWrites(const std::string& service) { writeFailures_.insert(service); }
    // Lifts the failures but keeps the stored items, so a test can look at what survived a failed
    // run and then repeat it.
    void heal() {
        readFailures_.clear();
        writeFailures_.clear();
    }

    void set(const std::string& service, const std::string& account, const std::string& value) override {
        // The check comes before the store is touched, so a refused write leaves the earlier value
        // in place.
        if (writeFailures_.contains(service))
            throw KeychainError(KeychainErrorCode::failure, "write refused");
        items_.set(service, account, value);
    }
    std::optional<std::string> get(const std::string& service, const std::string& account) override {
        // Throws even for an item that does not exist, so an unreadable store can't be confused
        // with an empty one.
        if (const auto failure = readFailures_.find(service); failure != readFailures_.end())
            throw KeychainError(failure->second, "read refused");
        return items_.get(service, account);
    }
    void remove(const std::string& service, const std::string& account) override {
        items_.remove(service, account);
    }
    void removeAll(const std::string& service) override { items_.removeAll(service); }

private:
    platform::InMemoryKeychain items_;
    std::map<std::string, KeychainErrorCode> readFailures_;
    std::set<std::string> writeFailures_;
};

// The odd milliseconds would reveal a creation time that lost precision on its way through the
// database.
const platform::Date launchTime{std::chrono::milliseconds(1'700'000'000'123)};

class ChannelInstanceMigrationTest : public testing::Test {
protected:
    ChannelInstanceMigrationTest() { diagnostics_.start(); }

    ~ChannelInstanceMigrationTest() override { MigrationLogger::resetForTesting(); }

    // The four steps as the launch runs them.
    void launch() {
        database->dbQueue().write([this](platform::Database& db) { migration.renameLegacyChannelTypes(db); });
        migration.migrateIfNeeded(*database);
        migration.backfillMissingConfigKeys(*database);
        migration.backfillKeychainCredentialsIfNeeded(*database);
    }

    // Sorted by position, so that tests can pick an instance by its index.
    std::vector<ChannelInstance> instances() {
        return database->dbQueue().read([](platform::Database& db) {
            return fetchRecords<ChannelInstance>(db, "SELECT * FROM channel_instances ORDER BY sort_order");
        });
    }

    std::vector<std::string> instanceIDs() {
        std::vector<std::string> ids;
        for (const auto& instance : instances())
            ids.push_back(instance.instanceID.rawValue);
        return ids;
    }

    // Keyed by identifier, so a test can compare configurations without relying on the order of
    // the rows.
    std::map<std::string, Configuration> configs() {
        std::map<std::string, Configuration> result;
        for (const auto& instance : instances())
            result[instance.instanceID.rawValue] = instance.config;
        return result;
    }

    // Writes past the migration, to set up what an earlier launch or the user would have left.
    void store(ChannelInstance instance) {
        database->dbQueue().write([&](platform::Database& db) { insertRecord(db, instance); });
    }

    // The instance is enabled, which sets it apart from seeded ones, and its creation time is the
    // fixed launch time.
    static ChannelInstance instance(std::string id, ChannelType type, std::string name, int sortOrder,
                                    Configuration config = {}) {
        return ChannelInstance{.instanceID = ChannelInstanceID{std::move(id)},
                               .channelType = type,
                               .displayName = std::move(name),
                               .isEnabled = true,
                               .config = std::move(config),
                               .sortOrder = sortOrder,
                               .createdAt = launchTime};
    }

    // The lines of the migration, in the system log.
    std::vector<std::pair<SystemLogLevel, std::string>> migrationLog() const {
        std::vector<std::pair<SystemLogLevel, std::string>> lines;
        for (const auto& entry : diagnostics_.systemLogEntries()) {
            // Other categories are left out, so that log lines from elsewhere can't upset the
            // exact comparisons.
            if (entry.category == "ChannelInstanceMigration") lines.emplace_back(entry.level, entry.message);
        }
        return lines;
    }

    std::vector<std::string> infoLines() const {
        std::vector<std::string> lines;
        for (const auto& [level, message] : migrationLog()) {
            if (level == SystemLogLevel::info) lines.push_back(message);
        }
        return lines;
    }

    std::vector<std::string> errorLines() const {
        std::vector<std::string> lines;
        for (const auto& [level, message] : migrationLog()) {
            if (level == SystemLogLevel::error) lines.push_back(message);
        }
        return lines;
    }

    // The marker tells an absent item from one that holds an empty string. A read failure is not
    // caught, so a test has to heal a failing store before it calls this.
    static std::string item(const std::string& instanceID, const std::string& key) {
        return ChannelKeychain(ChannelInstanceID{instanceID}).string(key).value_or("<missing>");
    }

    bool didBackfillKeychain() const {
        return defaults->boolValue("didBackfillLegacyKeychain").value_or(false);
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    // Has to be declared above the dependency scope, whose closure hands this same object to the
    // code under test.
    std::shared_ptr<FaultyKeychain> keychain = std::make_shared<FaultyKeychain>();
    // Over what the standard channel types say of how older versions kept them.
    const ChannelInstanceMigration migration{legacyChannelSetups(standardChannelTypes())};

private:
    platform::DependencyScope dependencies_{[this](platform::DependencyValues& values) {
        values.set<platform::KeychainKey>(keychain);
        values.set<platform::DateGeneratorKey>(platform::DateGenerator::constant(launchTime));
    }};
    plintha::ScopedDiagnosticsLog diagnostics_;
    platform::TemporaryDirectory directory_{"channel-instance-migration-test"};

protected:
    // Declared after the directory, so that the file is opened in an existing directory and closed
    // before the directory is removed.
    std::unique_ptr<TrackDatabase> database = TrackDatabase::open(directory_.path() / "tracks.sqlite");
};

// Written out instead of being taken from the channel's setup, so that an unintended change of the
// default makes a test fail.
const std::string defaultActivityPubTemplate =
    "🎵 {{title}} by {{artist}}\n\n{{appleMusicURL}}\n\n#NowPlaying #Orvell";

TEST_F(ChannelInstanceMigrationTest, AFreshInstallationGetsTheElevenDefaultInstancesWithTheirConfiguration) {
    launch();

    const auto stored = instances();
    ASSERT_EQ(stored.size(), 11u);
    // Also the expected sort order. The types lbCompatible and customRocksky are not here, as only
    // an import creates them.
    const std::vector<ChannelType> seedingOrder{
        ChannelType::lastfm,     ChannelType::listenbrainz, ChannelType::maloja, ChannelType::rocksky,
        ChannelType::appleMusic, ChannelType::spotify,      ChannelType::deezer, ChannelType::files,
        ChannelType::shortcuts,  ChannelType::activitypub,  ChannelType::bluesky};
    for (std::size_t index = 0; index < stored.size(); ++index) {
        const auto type = seedingOrder[index];
        EXPECT_EQ(stored[index].instanceID.rawValue, rawValue(type));
        EXPECT_EQ(stored[index].channelType, type);
        EXPECT_EQ(stored[index].displayName, defaultDisplayName(type));
        EXPECT_FALSE(stored[index].isEnabled);
        EXPECT_EQ(stored[index].sortOrder, static_cast<int>(index));
        EXPECT_EQ(stored[index].createdAt, launchTime);
    }
    // Seeding stores empty configurations, so what is found here was added by the configuration
    // backfill of the same launch.
    const std::map<std::string, Configuration> expected{
        {"lastfm", {{"autoPublish", "true"}}},
        {"listenbrainz", {{"autoPublish", "true"}}},
        {"maloja", {}},
        {"rocksky", {}},
        {"appleMusic", {}},
        {"spotify", {}},
        {"deezer", {}},
        {"files", {{"exportJSONL", "true"}, {"exportCSV", "false"}}},
        {"shortcuts", {{"autoPublish", "false"}}},
        {"activitypub",
         {{"autoPostEnabled", "false"},
          {"autoTemplate", defaultActivityPubTemplate},
          {"visibility", "public"}}},
        {"bluesky",
         {{"autoPostEnabled", "false"},
          {"autoTemplate", "Now listening to {{title}} by {{artist}} {{appleMusicURL}}"},
          {"manualTemplate", "{{title}} by {{artist}} {{appleMusicURL}}"}}},
    };
    EXPECT_EQ(configs(), expected);
    // Six of the eleven instances are named: the five whose expected configuration is empty gain
    // no key and are not written again.
    EXPECT_THAT(migrationLog(),
                ElementsAre(std::pair(SystemLogLevel::info, "Seeded 11 default channel instances"),
                            std::pair(SystemLogLevel::info,
                                      "Backfilled config keys for 6 channel instances: lastfm, listenbrainz, "
                                      "files, shortcuts, activitypub, bluesky"),
                            std::pair(SystemLogLevel::info, "Legacy keychain backfill completed")));
    // There was no legacy item to copy, and the run still counts as complete.
    EXPECT_TRUE(didBackfillKeychain());
}

TEST_F(ChannelInstanceMigrationTest, ALaterLaunchWithoutChangesWritesAndLogsNothing) {
    defaults->set("enabledChannels", std::vector<std::string>{"lastfm"});
    launch();
    const auto before = instances();
    const auto linesBefore = migrationLog().size();

    // Nothing is left to do: stored rows stop the import and the seed, the imported configurations
    // are complete, and the keychain backfill is flagged as done.
    launch();

    EXPECT_EQ(instances(), before);
    EXPECT_EQ(migrationLog().size(), linesBefore);
}

TEST_F(ChannelInstanceMigrationTest, AnUpgradedInstallationImportsItsLegacySettingsAndCredentials) {
    // The list still has the former name "lbCompatible1", as the rename step does not touch
    // settings. It has to enable the instance lbCompatible.
    defaults->set("enabledChannels", std::vector<std::string>{"lbCompatible1", "lastfm"});
    // The outer spaces have to survive, since only a wholly blank name is replaced by the default.
    defaults->set("lbCompatible1DisplayName", " Home server ");
    defaults->set("lbCompatible1BaseURL", "https://lb.example.org");
    defaults->set("lastFMAutoScrobble", false);
    defaults->set("listenBrainzAutoScrobble", "yes"); // not a Boolean: the default applies
    defaults->set("filesExportCSV", true);
    // Blank text under the nonBlankText rule leaves its key out, so the files configuration below
    // has the two export keys and nothing more.
    defaults->set("filesExportFolderBookmark", " \n ");
    defaults->set("shortcutsAutoWorkflow", " Post it ");
    // An empty template is a choice of the user and must not be replaced by the default text.
    defaults->set("activityPubAutoTemplate", "");
    defaults->set("activityPubVisibility", "unlisted");
    const auto legacyLastFM = legacyKeychain(ChannelType::lastfm);
    legacyLastFM.set("session", "sessionKey");
    legacyLastFM.set("someone", "username");
    legacyKeychain(ChannelType::lbCompatible).set("lb-token", "userToken");
    legacyKeychain(ChannelType::activitypub).set("ap-token", "accessToken");
    legacyKeychain(ChannelType::activitypub).set("https://example.social", "serverURL");
    // An item already at the target. The import replaces it with the legacy "session", where the
    // backfill would have kept it.
    ChannelKeychain(ChannelInstanceID{"lastfm"}).set("stale", "sessionKey");

    launch();

    EXPECT_THAT(instanceIDs(),
                ElementsAre("lastfm", "listenbrainz", "maloja", "rocksky", "appleMusic", "spotify", "deezer",
                            "files", "shortcuts", "activitypub", "bluesky", "lbCompatible", "customRocksky"));
    std::vector<std::string> enabled;
    for (const auto& stored : instances()) {
        if (stored.isEnabled) enabled.push_back(stored.instanceID.rawValue);
        EXPECT_EQ(stored.createdAt, launchTime);
    }
    // The legacy list decides this alone; the other eleven imported instances are stored as
    // disabled.
    EXPECT_THAT(enabled, ElementsAre("lastfm", "lbCompatible"));
    // Positions 11 and 12 are the two types that a fresh installation does not get; they follow
    // the eleven seeded ones.
    EXPECT_EQ(instances()[11].displayName, " Home server ");
    EXPECT_EQ(instances()[12].displayName, "Custom Rocksky instance");

    const auto stored = configs();
    EXPECT_EQ(stored.at("lastfm"), (Configuration{{"autoPublish", "false"}}));
    EXPECT_EQ(stored.at("listenbrainz"), (Configuration{{"autoPublish", "true"}}));
    EXPECT_EQ(stored.at("lbCompatible"),
              (Configuration{{"autoPublish", "true"}, {"baseURL", "https://lb.example.org"}}));
    EXPECT_EQ(stored.at("files"), (Configuration{{"exportJSONL", "true"}, {"exportCSV", "true"}}));
    EXPECT_EQ(stored.at("shortcuts"),
              (Configuration{{"autoPublish", "false"}, {"autoWorkflow", " Post it "}}));
    EXPECT_EQ(
        stored.at("activitypub"),
        (Configuration{{"autoPostEnabled", "false"}, {"autoTemplate", ""}, {"visibility", "unlisted"}}));
    EXPECT_EQ(stored.at("customRocksky"), Configuration{});

    EXPECT_EQ(item("lastfm", "sessionKey"), "session");
    EXPECT_EQ(item("lastfm", "username"), "someone");
    EXPECT_EQ(item("lbCompatible", "userToken"), "lb-token");
    // The legacy store had a token but no user name. The gap stays a gap and is not logged as an
    // error.
    EXPECT_EQ(item("lbCompatible", "username"), "<missing>");
    EXPECT_EQ(item("activitypub", "accessToken"), "ap-token");
    EXPECT_EQ(item("activitypub", "serverURL"), "https://example.social");
    EXPECT_EQ(item("listenbrainz", "userToken"), "<missing>");

    // An exact list, so it also shows that the import left no configuration key to backfill and
    // that no keychain error was logged.
    EXPECT_THAT(
        migrationLog(),
        ElementsAre(std::pair(SystemLogLevel::info, "Migrated 13 channel instances from UserDefaults"),
                    std::pair(SystemLogLevel::info, "Legacy keychain backfill completed")));
    EXPECT_TRUE(didBackfillKeychain());
}

TEST_F(ChannelInstanceMigrationTest, AnyValueOfEnabledChannelsSelectsTheImport) {
    struct Case {
        platform::DefaultsValue enabledChannels;
        std::vector<std::string> enabled;
    };
    // An empty list enables nothing. In the second list "rockskyCompatible" is a former name and
    // enables customRocksky, while "unknown" matches no type and is ignored. The third value is
    // plain text, so the fallback list is used.
    const std::vector<Case> cases{
        {std::vector<std::string>{}, {}},
        {std::vector<std::string>{"rockskyCompatible", "deezer", "unknown"}, {"deezer", "customRocksky"}},
        // Not a list: the legacy default list applies.
        {"lastfm", {"appleMusic", "files"}},
    };
    for (const auto& [value, expected] : cases) {
        database->dbQueue().write(
            [](platform::Database& db) { db.execute("DELETE FROM channel_instances"); });
        // The rows and the flag both have to go before the next case: left-over rows would end the
        // step at once, and the flag would turn the import into a seed.
        defaults->remove("didImportLegacyChannels");
        defaults->set("enabledChannels", value);

        migration.migrateIfNeeded(*database);

        std::vector<std::string> enabled;
        for (const auto& stored : instances()) {
            if (stored.isEnabled) enabled.push_back(stored.instanceID.rawValue);
        }
        // Thirteen instances show that the import ran, as a seed would have stored eleven.
        EXPECT_EQ(instances().size(), 13u);
        EXPECT_EQ(enabled, expected);
    }
}

TEST_F(ChannelInstanceMigrationTest, StoredInstancesAreNeverReplacedByTheImportOrTheSeed) {
    // The conditions for an import are met, so the stored row is the one thing that holds it back.
    defaults->set("enabledChannels", std::vector<std::string>{"lastfm"});
    store(instance("files", ChannelType::files, "My exports", 0));

    migration.migrateIfNeeded(*database);

    EXPECT_THAT(instanceIDs(), ElementsAre("files"));
    EXPECT_THAT(migrationLog(), IsEmpty());
}

TEST_F(ChannelInstanceMigrationTest, AnImportedNameThatRepeatsAnotherTypesDefaultNameIsMadeUnique) {
    struct Case {
        std::string legacyName;
        std::string lbCompatibleName;
    };
    // The first two names are defaults of other types. Custom Rocksky comes after lbCompatible in
    // the list, so its name has to be reserved before user names are handed out. The third is
    // lbCompatible's own default and stays. The last is free, because "Maloja" without a number is
    // a different name.
    const std::vector<Case> cases{
        {"Maloja", "Maloja 2"},
        {"Custom Rocksky instance", "Custom Rocksky instance 2"},
        {"ListenBrainz-compatible", "ListenBrainz-compatible"},
        {"Maloja 2", "Maloja 2"},
    };
    for (const auto& [legacyName, lbCompatibleName] : cases) {
        database->dbQueue().write(
            [](platform::Database& db) { db.execute("DELETE FROM channel_instances"); });
        // Without this the second case would seed instead of import, and there would be no
        // lbCompatible instance to check.
        defaults->remove("didImportLegacyChannels");
        defaults->set("enabledChannels", std::vector<std::string>{"lbCompatible1"});
        defaults->set("lbCompatible1DisplayName", legacyName);

        ASSERT_NO_THROW(migration.migrateIfNeeded(*database)) << legacyName;

        std::map<std::string, std::string> names;
        for (const auto& stored : instances())
            names[stored.instanceID.rawValue] = stored.displayName;
        EXPECT_EQ(names.size(), 13u);
        EXPECT_EQ(names["lbCompatible"], lbCompatibleName);
        // The type with the default name keeps it; the user's name is the one that gives way.
        EXPECT_EQ(names["maloja"], "Maloja");
        EXPECT_EQ(names["customRocksky"], "Custom Rocksky instance");
    }
}

TEST_F(ChannelInstanceMigrationTest, TheLegacyChannelsAreImportedOnlyOnce) {
    defaults->set("enabledChannels", std::vector<std::string>{"lastfm"});
    legacyKeychain(ChannelType::lastfm).set("session", "sessionKey");
    launch();
    ASSERT_EQ(item("lastfm", "sessionKey"), "session");

    // The user deletes every instance, and with it its credentials.
    database->dbQueue().write([](platform::Database& db) { db.execute("DELETE FROM channel_instances"); });
    // Deleting the rows in SQL leaves the keychain alone, so the items are removed here
    // separately. The legacy stores keep theirs, which is what makes a second import visible.
    for (const auto& stored : {"lastfm", "listenbrainz", "lbCompatible", "activitypub"})
        ChannelKeychain(ChannelInstanceID{stored}).deleteAll();
    // The table is empty and "enabledChannels" is still set, so the import flag alone turns this
    // launch into a seed.
    launch();

    const auto stored = instances();
    EXPECT_EQ(stored.size(), 11u);
    for (const auto& seeded : stored)
        EXPECT_FALSE(seeded.isEnabled) << seeded.instanceID;
    // The old session is still in the legacy store, but the import does not run again and the
    // keychain backfill was already marked as done.
    EXPECT_EQ(item("lastfm", "sessionKey"), "<missing>");
    EXPECT_THAT(infoLines(), testing::Contains("Seeded 11 default channel instances"));
    // The log covers both launches, so exactly one line means that the second one did not import.
    EXPECT_THAT(infoLines(), testing::Contains("Migrated 13 channel instances from UserDefaults").Times(1));
}

TEST_F(ChannelInstanceMigrationTest, RenamesLegacyTypesInInstancesOutboxEntriesAndPublications) {
    database->dbQueue().write([](platform::Database& db) {
        // The track and the listen give the outbox, publication and enrichment rows below
        // something to refer to.
        db.execute("INSERT INTO tracks (id, title, artist, first_heard_at)\n"
                   "VALUES (X'00000000000000000000000000000001', 'Song', 'Band', '2024-01-01 00:00:00.000')");
        db.execute("INSERT INTO listens (id, track_id, recognized_at)\n"
                   "VALUES (X'00000000000000000000000000000002', X'00000000000000000000000000000001',\n"
                   "        '2024-01-01 00:00:00.000')");
        // One identifier has a suffix and the other is the bare type name, so both forms of the
        // rename are exercised.
        const std::vector<std::pair<std::string, std::string>> legacyInstances{
            {"lbCompatible1:1A2B", "lbCompatible1"}, {"rockskyCompatible", "rockskyCompatible"}};
        for (const auto& [id, type] : legacyInstances) {
            db.execute("INSERT INTO channel_instances (instance_id, channel_type, display_name, created_at)\n"
                       "VALUES (?, ?, ?, '2024-01-01 00:00:00.000')",
                       id, type, id);
        }
        // "lbCompatible10" begins with the former name "lbCompatible1" but is a different one, so
        // it has to come through unchanged.
        for (const std::string channel :
             {"lbCompatible1", "lbCompatible1:1A2B", "rockskyCompatible:00FF", "lbCompatible10"}) {
            db.execute("INSERT INTO channel_outbox (id, listen_id, channel_id)\n"
                       "VALUES (randomblob(16), X'00000000000000000000000000000002', ?)",
                       channel);
        }
        for (const std::string channel :
             {"rockskyCompatible", "lbCompatible1:1A2B", "rockskyCompatible:00FF"}) {
            db.execute(
                "INSERT INTO channel_publications (id, listen_id, channel_id, published_at)\n"
                "VALUES (randomblob(16), X'00000000000000000000000000000002', ?, '2024-01-01 00:00:00.000')",
                channel);
        }
        // Enrichments are not among the tables that the step rewrites, and the last check expects
        // the former name to be still there.
        db.execute("INSERT INTO service_enrichments (track_id, channel_id, status, created_at, updated_at)\n"
                   "VALUES (X'00000000000000000000000000000001', 'lbCompatible1', 'completed',\n"
                   "        '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    });

    database->dbQueue().write([this](platform::Database& db) { migration.renameLegacyChannelTypes(db); });

    const auto stored = instances();
    ASSERT_EQ(stored.size(), 2u);
    // Neither insert gives a sort order, so the rows have no fixed sequence and are compared as a
    // set.
    std::set<std::pair<std::string, ChannelType>> renamed;
    for (const auto& instance : stored)
        renamed.emplace(instance.instanceID.rawValue, instance.channelType);
    EXPECT_EQ(renamed,
              (std::set<std::pair<std::string, ChannelType>>{{"lbCompatible:1A2B", ChannelType::lbCompatible},
                                                             {"customRocksky", ChannelType::customRocksky}}));
    const auto column = [&](std::string_view sql) {
        return database->dbQueue().read(
            [&](platform::Database& db) { return db.fetchColumn<std::string>(sql); });
    };
    // In this order the digit 1 comes before the colon, which puts "lbCompatible10" ahead of
    // "lbCompatible:1A2B".
    EXPECT_THAT(column("SELECT channel_id FROM channel_outbox ORDER BY channel_id"),
                ElementsAre("customRocksky:00FF", "lbCompatible", "lbCompatible10", "lbCompatible:1A2B"));
    EXPECT_THAT(column("SELECT channel_id FROM channel_publications ORDER BY channel_id"),
                ElementsAre("customRocksky", "customRocksky:00FF", "lbCompatible:1A2B"));
    EXPECT_THAT(column("SELECT channel_id FROM service_enrichments"), ElementsAre("lbCompatible1"));
}

TEST_F(ChannelInstanceMigrationTest, ARenameThatMeetsATakenIdentifierFailsAndChangesNothing) {
    // Takes the identifier that the old row below would receive from the rename.
    store(instance("lbCompatible", ChannelType::lbCompatible, "New", 0));
    database->dbQueue().write([](platform::Database& db) {
        db.execute("INSERT INTO channel_instances (instance_id, channel_type, display_name, created_at)\n"
                   "VALUES ('lbCompatible1', 'lbCompatible1', 'Old', '2024-01-01 00:00:00.000')");
    });

    // The update of the channel type goes through first; the next statement then meets the taken
    // identifier and throws. The error leaves the write block, which undoes the first update as
    // well.
    EXPECT_THROW(
        database->dbQueue().write([this](platform::Database& db) { migration.renameLegacyChannelTypes(db); }),
        platform::DatabaseError);

    // Read as plain text, since one row still has its former type name. Sorted by display name,
    // "New" comes before "Old".
    const auto types = database->dbQueue().read([](platform::Database& db) {
        return db.fetchColumn<std::string>(
            "SELECT channel_type FROM channel_instances ORDER BY display_name");
    });
    EXPECT_THAT(types, ElementsAre("lbCompatible", "lbCompatible1"));
}

TEST_F(ChannelInstanceMigrationTest,
       TheConfigurationBackfillAddsOnlyMissingKeysFromTheCurrentLegacySettings) {
    // The default for this key is "true", so a "false" in the listenbrainz configuration can only
    // come from this setting.
    defaults->set("listenBrainzAutoScrobble", false);
    defaults->set("lbCompatible1BaseURL", "https://lb.example.org");
    // Already has its one key, with a value other than the default, so it must stay unchanged and
    // out of the log line.
    store(instance("lastfm", ChannelType::lastfm, "Last.fm", 0, {{"autoPublish", "false"}}));
    store(instance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz", 1));
    // An instance with a suffix gets the settings of its type too, and a key that the legacy setup
    // does not know stays.
    store(instance("lbCompatible:0A7F", ChannelType::lbCompatible, "Second server", 2, {{"custom", "kept"}}));
    // The empty template counts as present. The other two keys are added around it.
    store(instance("activitypub", ChannelType::activitypub, "Mastodon", 3, {{"autoTemplate", ""}}));
    store(instance("deezer", ChannelType::deezer, "Deezer", 4));

    migration.backfillMissingConfigKeys(*database);

    const auto stored = configs();
    EXPECT_EQ(stored.at("lastfm"), (Configuration{{"autoPublish", "false"}}));
    EXPECT_EQ(stored.at("listenbrainz"), (Configuration{{"autoPublish", "false"}}));
    EXPECT_EQ(
        stored.at("lbCompatible:0A7F"),
        (Configuration{{"autoPublish", "true"}, {"baseURL", "https://lb.example.org"}, {"custom", "kept"}}));
    EXPECT_EQ(stored.at("activitypub"),
              (Configuration{{"autoPostEnabled", "false"}, {"autoTemplate", ""}, {"visibility", "public"}}));
    EXPECT_EQ(stored.at("deezer"), Configuration{});
    // Three of five: lastfm was complete, and deezer has no legacy configuration to gain.
    EXPECT_THAT(infoLines(), ElementsAre("Backfilled config keys for 3 channel instances: listenbrainz, "
                                         "lbCompatible:0A7F, activitypub"));
}

TEST_F(ChannelInstanceMigrationTest, TheKeychainBackfillGivesEveryInstanceOfATypeTheItemsItLacks) {
    // The backfill has a flag of its own, so a finished import does not keep it from running.
    defaults->set("didImportLegacyChannels", true);
    store(instance("lbCompatible", ChannelType::lbCompatible, "First", 0));
    store(instance("lbCompatible:1A2B", ChannelType::lbCompatible, "Second", 1));
    store(instance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz", 2));
    const auto legacy = legacyKeychain(ChannelType::lbCompatible);
    legacy.set("legacy-token", "userToken");
    legacy.set("legacy-user", "username");
    ChannelKeychain(ChannelInstanceID{"lbCompatible:1A2B"}).set("current-token", "userToken");
    // An empty user name is still an item and must not be filled from the legacy store.
    ChannelKeychain(ChannelInstanceID{"lbCompatible:1A2B"}).set("", "username");

    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_EQ(item("lbCompatible", "userToken"), "legacy-token");
    EXPECT_EQ(item("lbCompatible", "username"), "legacy-user");
    EXPECT_EQ(item("lbCompatible:1A2B", "userToken"), "current-token");
    EXPECT_EQ(item("lbCompatible:1A2B", "username"), "");
    // No legacy item exists for this type. That is no failure, so the run is still marked as done.
    EXPECT_EQ(item("listenbrainz", "userToken"), "<missing>");
    EXPECT_TRUE(didBackfillKeychain());
    EXPECT_THAT(infoLines(), ElementsAre("Legacy keychain backfill completed"));

    // Once done, it never runs again.
    ChannelKeychain(ChannelInstanceID{"lbCompatible"}).deleteAll();
    // The item is gone and the legacy one is still there, so copying it again would show.
    migration.backfillKeychainCredentialsIfNeeded(*database);
    EXPECT_EQ(item("lbCompatible", "userToken"), "<missing>");
}

TEST_F(ChannelInstanceMigrationTest, AFailedKeychainWriteIsRetriedAtTheNextLaunchForTheMissingItemsOnly) {
    store(instance("lastfm", ChannelType::lastfm, "Last.fm", 0));
    const auto legacy = legacyKeychain(ChannelType::lastfm);
    legacy.set("legacy-session", "sessionKey");
    legacy.set("legacy-user", "username");
    const ChannelKeychain target(ChannelInstanceID{"lastfm"});
    // Stored before writes begin to fail. As the backfill keeps it, no write is tried for this
    // key.
    target.set("current-session", "sessionKey");
    keychain->failWrites(target.service());

    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_FALSE(didBackfillKeychain());
    EXPECT_EQ(item("lastfm", "username"), "<missing>");
    const auto errors = errorLines();
    // One error for two items: the session key was already present, and only the user name had to
    // be written.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Failed to backfill keychain entry 'username' for lastfm: "));
    EXPECT_THAT(errors[0], HasSubstr("write refused"));
    EXPECT_THAT(infoLines(), ElementsAre("Legacy keychain backfill had failures, will retry next launch"));

    keychain->heal();
    // The unset flag lets the step run again. It finds the session key in place and writes the
    // missing user name.
    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_TRUE(didBackfillKeychain());
    EXPECT_EQ(item("lastfm", "sessionKey"), "current-session");
    EXPECT_EQ(item("lastfm", "username"), "legacy-user");
}

TEST_F(ChannelInstanceMigrationTest, AnUnreadableCurrentItemIsNeverReplacedByTheLegacyOne) {
    store(instance("activitypub", ChannelType::activitypub, "Mastodon", 0));
    // The legacy token is older than the one stored below; copying it would put a stale credential
    // in use.
    legacyKeychain(ChannelType::activitypub).set("stale-token", "accessToken");
    const ChannelKeychain target(ChannelInstanceID{"activitypub"});
    target.set("current-token", "accessToken");
    // The target's reads fail while its writes would work, so nothing but the order of steps in
    // the copy protects the current item.
    keychain->failReads(target.service(), KeychainErrorCode::interactionNotAllowed);

    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_FALSE(didBackfillKeychain());
    // One line for each of the type's three items. The target is read first, so even items that
    // the legacy store lacks are reported.
    ASSERT_EQ(errorLines().size(), 3u);
    EXPECT_THAT(errorLines()[0],
                HasSubstr("Failed to backfill keychain entry 'accessToken' for activitypub: "));
    // Has to come before the next check, because reading the item would throw while the store is
    // failing.
    keychain->heal();
    EXPECT_EQ(item("activitypub", "accessToken"), "current-token");

    // Now the current token is found and kept, and the other two items have no legacy value. The
    // run ends without failures.
    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_TRUE(didBackfillKeychain());
    EXPECT_EQ(item("activitypub", "accessToken"), "current-token");
}

TEST_F(ChannelInstanceMigrationTest, AnUnreadableLegacyItemIsRetriedNotTakenForMissing) {
    store(instance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz", 0));
    const auto legacy = legacyKeychain(ChannelType::listenbrainz);
    legacy.set("legacy-token", "userToken");
    // Here the source fails and the target can be read. Taking this for a missing item would set
    // the flag, and the token would then not be copied at a later launch.
    keychain->failReads(legacy.service(), KeychainErrorCode::unavailable);

    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_FALSE(didBackfillKeychain());
    EXPECT_EQ(item("listenbrainz", "userToken"), "<missing>");

    keychain->heal();
    // The source can be read again and the target is still empty, so the token arrives one run
    // late.
    migration.backfillKeychainCredentialsIfNeeded(*database);

    EXPECT_TRUE(didBackfillKeychain());
    EXPECT_EQ(item("listenbrainz", "userToken"), "legacy-token");
}

TEST_F(ChannelInstanceMigrationTest, TheImportCopyLogsAFailedItemAndGoesOn) {
    const auto legacy = legacyKeychain(ChannelType::activitypub);
    legacy.set("token", "accessToken");
    legacy.set("https://example.social", "serverURL");
    legacy.set("someone", "username");
    const ChannelKeychain target(ChannelInstanceID{"activitypub"});
    // An older value at the target, to show below that this copy replaces items instead of keeping
    // them.
    target.set("stale", "username");
    keychain->failWrites(target.service());

    migration.copyKeychainEntries(ChannelType::activitypub, {"accessToken", "serverURL", "username"});

    // Three lines for three items show that the loop goes on after the first failure. The second
    // line belongs to the second key, so the given order is kept.
    ASSERT_EQ(errorLines().size(), 3u);
    EXPECT_THAT(errorLines()[1], HasSubstr("Failed to copy keychain entry 'serverURL' for activitypub: "));

    keychain->heal();
    // Called directly and not through the import, so neither flag nor stored rows matter and the
    // copy can simply be repeated.
    migration.copyKeychainEntries(ChannelType::activitypub, {"accessToken", "serverURL", "username"});
    EXPECT_EQ(item("activitypub", "accessToken"), "token");
    // "stale" has given way to the legacy value, which the backfill would not have done.
    EXPECT_EQ(item("activitypub", "username"), "someone");
}

} // namespace
} // namespace orvell
