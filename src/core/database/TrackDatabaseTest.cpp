/*
 * Checks how the history database opens from a file, from an in-memory queue and in the
 * application's data folder, and how it reports blocked folders, dangling references, damage and
 * locks. The fixture gives each test its own temporary folder and gathers migration messages in
 * logLines. Tests that need a file in a given state call prepareFile, which migrates it up to a
 * chosen step and alters it, and then open it again through TrackDatabase. Some tests change the
 * process environment and put it back at their end, so tests of one process must run one after
 * another.
 */
#include "core/database/TrackDatabase.h"

#include "core/database/MigrationLogger.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/database/testing/DamagedHistory.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::Database;
using platform::DatabaseQueue;

class TrackDatabaseTest : public ::testing::Test {
protected:
    platform::TemporaryDirectory directory{"track-database-test"};
    // Built from directory, which must therefore be declared first. The "container" folder does
    // not exist yet: either the opening or prepareFile has to create it.
    std::filesystem::path path = directory.path() / "container" / "tracks.sqlite";
    std::vector<std::string> logLines;

    void SetUp() override {
        MigrationLogger::resetForTesting();
        // The sink writes into this fixture's logLines, so the logger must not keep it beyond the
        // test; TearDown resets the logger for that reason.
        MigrationLogger::setDiagnosticsLog(
            {.isReady = [] { return true; },
             .log = [this](std::string_view message,
                           const std::source_location&) { logLines.emplace_back(message); }});
    }
    void TearDown() override { MigrationLogger::resetForTesting(); }

    // Opens the file with the application's connection settings but runs no migration. SQLite
    // creates a missing file, not a missing folder, so the parent folder must exist.
    DatabaseQueue openQueue() { return DatabaseQueue(path, TrackDatabase::connectionConfiguration()); }

    // A file whose schema stops at `identifier`, changed by `change` with foreign keys off.
    void prepareFile(std::string_view identifier, const std::string& change) {
        std::filesystem::create_directories(path.parent_path());
        auto queue = openQueue();
        TrackDatabase::migrator().migrate(queue, identifier);
        queue.writeWithoutTransaction([&](Database& db) {
            db.execute("PRAGMA foreign_keys = OFF");
            db.execute(change);
        });
    }

    // A consistent chain: outbox entry b1 points to listen 0a, which points to track 01, so a
    // cleanup of orphans must keep it.
    static constexpr const char* trackWithListen =
        "INSERT INTO tracks (id, title, artist, first_heard_at) VALUES (x'01', 'Song', 'Band', '2024-01-01 "
        "00:00:00');"
        "INSERT INTO listens (id, track_id, recognized_at) VALUES (x'0a', x'01', '2024-01-01 00:00:00');"
        "INSERT INTO channel_outbox (id, listen_id, channel_id) VALUES (x'b1', x'0a', 'lastfm');";
    // No listen has the id ff, so this entry is an orphan; it can be inserted only while foreign
    // keys are off.
    static constexpr const char* orphanedOutboxEntry =
        "INSERT INTO channel_outbox (id, listen_id, channel_id) VALUES (x'b2', x'ff', 'lastfm');";
};

TEST_F(TrackDatabaseTest, FirstOpeningCreatesTheFolderAndTheFileAndRunsEveryMigration) {
    const auto database = TrackDatabase::open(path);
    EXPECT_TRUE(std::filesystem::exists(path));
    // One message for each migration, with v1 at index 0, so v16 is at index 15 and v22 at index
    // 21. The count is asserted first because the lines below index into the vector.
    ASSERT_EQ(logLines.size(), 29u);
    EXPECT_EQ(logLines.front(), "[Migration] v1: Creating initial tables");
    EXPECT_EQ(logLines[15], "[Migration] v16: Normalizing tracks and listens (major migration)");
    EXPECT_EQ(logLines[21],
              "[Migration] v22: Renaming artist_mbid → artist_id, clearing existing MB artist data");
    EXPECT_EQ(logLines[26], "[Migration] v27: Indexing channel_outbox.listen_id");
    EXPECT_EQ(logLines[27], "[Migration] v28: Keeping play counts and folded Shazam imports of the history");
    EXPECT_EQ(logLines.back(), "[Migration] v29: Watching for writes that may break a foreign key");
    for (std::size_t index = 0; index < logLines.size(); ++index) {
        // rfind with position 0 matches only at the start of the text. The colon after the number
        // keeps v1 from matching v10.
        EXPECT_EQ(logLines[index].rfind("[Migration] v" + std::to_string(index + 1) + ": ", 0), 0u);
    }

    database->dbQueue().read([](Database& db) {
        // WAL mode is stored in the file, while foreign keys, the busy time-out and the fold
        // function belong to the connection and have to be set up at every opening.
        EXPECT_EQ(db.fetchScalar<std::string>("PRAGMA journal_mode"), "wal");
        EXPECT_TRUE(db.fetchScalar<bool>("PRAGMA foreign_keys"));
        EXPECT_EQ(db.fetchScalar<std::int64_t>("PRAGMA busy_timeout"), 3000);
        EXPECT_EQ(db.fetchScalar<std::string>("SELECT fold('Crème')"), "creme");
    });
    EXPECT_TRUE(TrackDatabase::migrator().hasCompletedMigrations(database->dbQueue()));
}

TEST_F(TrackDatabaseTest, ReopeningRunsNoMigrationButStillRemovesOrphanedOutboxEntries) {
    TrackDatabase::open(path);
    // The file already has the whole schema, so this call serves to add the rows: the valid entry
    // b1 and the orphan b2.
    prepareFile("v27_add_outbox_listen_index", std::string(trackWithListen) + orphanedOutboxEntry);
    // Drops the messages of the first opening, so that an empty log afterwards speaks for the
    // second opening alone.
    logLines.clear();

    const auto database = TrackDatabase::open(path);
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(database->dbQueue().read([](Database& db) {
        return db.fetchColumn<platform::Blob>("SELECT id FROM channel_outbox");
    }),
              std::vector<platform::Blob>{{0xb1}});
}

TEST_F(TrackDatabaseTest, OrphanedOutboxEntryDoesNotBlockAPendingMigration) {
    // The schema stops at v26, which leaves v27 to v29 to run while the orphan is present.
    // Afterwards one of the two entries remains.
    prepareFile("v26_add_listen_source_recognition_id", std::string(trackWithListen) + orphanedOutboxEntry);

    TrackDatabase database(openQueue());
    EXPECT_TRUE(TrackDatabase::migrator().hasCompletedMigrations(database.dbQueue()));
    EXPECT_EQ(database.dbQueue().read([](Database& db) {
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM channel_outbox");
    }),
              1);
}

TEST_F(TrackDatabaseTest, OtherDanglingReferencesStopTheOpening) {
    // Artist a1 exists but track 99 does not, so exactly one reference dangles, and it lies
    // outside the outbox, whose orphans are cleaned up.
    prepareFile(TrackDatabase::migrator().registeredIdentifiers().back(),
                "INSERT INTO artists (artist_id, name) VALUES ('a1', 'Band');"
                "INSERT INTO track_artists (track_id, artist_id) VALUES (x'99', 'a1');");
    try {
        TrackDatabase::open(path);
        // Reached only if nothing was thrown; without it the test would pass when the opening
        // wrongly succeeds.
        ADD_FAILURE() << "opened";
    } catch (const TrackDatabaseOpeningError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("Failed to initialize database at " + path.string() + ": ", 0), 0u)
            << message;
        EXPECT_NE(message.find("Foreign key violations after cleanup: "
                               R"([[table:"track_artists" rowid:1 parent:"tracks" fkid:1]])"),
                  std::string::npos)
            << message;
    }
    // The check changed nothing: the next opening fails the same way.
    EXPECT_THROW(TrackDatabase{openQueue()}, platform::DatabaseError);
}

TEST_F(TrackDatabaseTest, WorksOverAnInMemoryQueue) {
    TrackDatabase database(DatabaseQueue::inMemory(TrackDatabase::connectionConfiguration()));
    EXPECT_TRUE(TrackDatabase::migrator().hasCompletedMigrations(database.dbQueue()));
}

TEST_F(TrackDatabaseTest, FolderThatCannotBeCreatedFailsTheOpening) {
    // A regular file takes the place of a parent folder, so creating the folders below it fails.
    // The temporary stream closes the file at the end of the statement.
    std::ofstream(directory.path() / "blocker") << "a file where a folder should be";
    const auto blocked = directory.path() / "blocker" / "orvell" / "tracks.sqlite";
    try {
        TrackDatabase::open(blocked);
        ADD_FAILURE() << "opened";
    } catch (const TrackDatabaseOpeningError& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("Failed to initialize database at " + blocked.string() + ": ", 0),
            0u)
            << error.what();
    }
}

TEST_F(TrackDatabaseTest, ContainerFollowsTheXdgDataFolder) {
    // Copied into a string because setenv may invalidate the pointer from getenv. The variable
    // must be set when the test starts, as a string cannot be built from null.
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(TrackDatabase::appGroupContainer(), std::filesystem::path(dataHome) / "orvell");
    // A relative path does not count as a data folder, so the container falls back to .local/share
    // under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(TrackDatabase::appGroupContainer(),
              std::filesystem::path(std::getenv("HOME")) / ".local" / "share" / "orvell");
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
}

TEST_F(TrackDatabaseTest, ApplicationDatabaseIsOpenedInTheDataFolder) {
    const auto database = TrackDatabase::openInAppGroupContainer();
    EXPECT_TRUE(std::filesystem::exists(*TrackDatabase::appGroupContainer() / "tracks.sqlite"));
    EXPECT_TRUE(TrackDatabase::migrator().hasCompletedMigrations(database->dbQueue()));
}

TEST_F(TrackDatabaseTest, EveryTestHasAFreshMigratedDatabase) {
    const auto database = platform::dependency<TrackDatabaseKey>();
    EXPECT_TRUE(TrackDatabase::migrator().hasCompletedMigrations(database->dbQueue()));
    database->dbQueue().write([](Database& db) { db.execute("CREATE TABLE marker (id INTEGER)"); });
    // Comparing shared pointers compares identity: within one test, repeated lookups give the same
    // database, so the marker table would be visible through either.
    EXPECT_EQ(platform::dependency<TrackDatabaseKey>(), database);

    // After the reset the next lookup builds a new database, which is why the marker table is
    // gone.
    platform::resetDependencyDefaults();
    EXPECT_FALSE(platform::dependency<TrackDatabaseKey>()->dbQueue().read(
        [](Database& db) { return db.tableExists("marker"); }));
    EXPECT_THROW(TrackDatabaseKey::liveValue(), std::logic_error);
}

TEST_F(TrackDatabaseTest, ApplicationDatabaseThatCannotOpenIsAnErrorNamingTheFile) {
    std::ofstream(directory.path() / "blocker") << "a file where a folder should be";
    const auto blocker = directory.path() / "blocker";
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    // The value is an absolute path and so is accepted, but it names a regular file, under which
    // the orvell folder cannot be created.
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    try {
        TrackDatabase::openInAppGroupContainer();
        ADD_FAILURE() << "opened";
    } catch (const TrackDatabaseOpeningError& error) {
        EXPECT_EQ(error.path(), blocker / "orvell" / "tracks.sqlite");
        EXPECT_FALSE(error.reason().empty());
    }
    const std::string home = std::getenv("HOME");
    // With neither variable set there is no container path at all, so the opening fails earlier
    // and with a different reason than above.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    try {
        TrackDatabase::openInAppGroupContainer();
        ADD_FAILURE() << "opened";
    } catch (const TrackDatabaseOpeningError& error) {
        EXPECT_EQ(error.reason(), "App Group container not available: group.co.tavrin.Orvell");
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
}

// A file that is no database, or a database cut short, is refused with SQLite's reason and left
// exactly as it was, so the user can still move it aside or recover it.
TEST_F(TrackDatabaseTest, AFileThatIsNoUsableDatabaseIsRefusedAndLeftUntouched) {
    const auto sample = directory.path() / "sample.sqlite";
    // Closing the only connection writes the whole database into the file.
    TrackDatabase::open(sample);
    std::string sampleBytes;
    {
        std::ifstream input(sample, std::ios::binary);
        sampleBytes.assign(std::istreambuf_iterator<char>(input), {});
    }
    // Ensures that both cuts below really shorten the file and that half of it is no less than the
    // 4096 bytes kept by the first cut.
    ASSERT_GT(sampleBytes.size(), 8192u);

    const std::vector<std::pair<std::string, std::string>> cases{
        {"not a database", std::string(5000, 'x')},
        {"cut after its first page", sampleBytes.substr(0, 4096)},
        {"cut in half", sampleBytes.substr(0, sampleBytes.size() / 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto file = directory.path() / "broken" / "tracks.sqlite";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        try {
            TrackDatabase::open(file);
            ADD_FAILURE() << "opened";
        } catch (const TrackDatabaseOpeningError& error) {
            EXPECT_EQ(error.path(), file);
            EXPECT_NE(error.reason().find("SQLite error"), std::string::npos) << error.reason();
            // Damage must not be reported as a lock, since a lock passes and the opening may then
            // succeed.
            EXPECT_FALSE(error.isLocked());
        }
        std::ifstream input(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), bytes);
        // Removes the whole folder, so that no side file SQLite may have left next to this case's
        // database reaches the next one.
        std::filesystem::remove_all(file.parent_path());
    }
}

// The opening reads only what its steps need, so a damaged page elsewhere (here in an index that
// no launch step uses) goes unseen until SQLite's quick check reads every page.
TEST_F(TrackDatabaseTest, TheQuickCheckFindsAPageDamagedWhereTheOpeningDoesNotRead) {
    TrackDatabase::open(path);
    EXPECT_EQ(TrackDatabase::quickCheck(path, {}), std::vector<std::string>{});
    const auto damaged = directory.path() / "damaged" / "tracks.sqlite";
    testing::writeHistoryDamagedInTheMiddle(damaged);

    const auto reopened = TrackDatabase::open(damaged);
    EXPECT_FALSE(TrackDatabase::quickCheck(damaged, {}).empty());
    std::stop_source stopped;
    // Stopped before it starts, the check returns an empty list for the very file it has just
    // found damaged. After a stop, an empty result therefore does not mean that the file is sound.
    stopped.request_stop();
    EXPECT_EQ(TrackDatabase::quickCheck(damaged, stopped.get_token()), std::vector<std::string>{});
}

TEST_F(TrackDatabaseTest, TheQuickCheckOfAMissingFileFails) {
    EXPECT_THROW(TrackDatabase::quickCheck(directory.path() / "missing.sqlite", {}), platform::DatabaseError);
}

// Another program writing the file (the user's SQLite shell left in a transaction) for longer
// than the busy time-out: the opening fails as locked, and succeeds once the lock is gone.
TEST_F(TrackDatabaseTest, AFileLockedByAnotherConnectionFailsAsLockedAndOpensOnceTheLockIsGone) {
    TrackDatabase::open(path);
    platform::DatabaseQueue other(path);
    // Begun outside the queue's own transaction handling, so the lock outlives this call and holds
    // until the COMMIT below.
    other.writeWithoutTransaction([](platform::Database& db) { db.execute("BEGIN EXCLUSIVE"); });

    try {
        TrackDatabase::open(path);
        ADD_FAILURE() << "opened";
    } catch (const TrackDatabaseOpeningError& error) {
        EXPECT_TRUE(error.isLocked()) << error.what();
        EXPECT_EQ(error.path(), path);
    }

    EXPECT_TRUE(TrackDatabase::isWriteLocked(path));

    other.writeWithoutTransaction([](platform::Database& db) { db.execute("COMMIT"); });
    EXPECT_FALSE(TrackDatabase::isWriteLocked(path));
    EXPECT_NO_THROW(TrackDatabase::open(path));
    // A missing file counts as not locked, and asking must not create it, as the next line checks.
    EXPECT_FALSE(TrackDatabase::isWriteLocked(directory.path() / "missing.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "missing.sqlite"));
}

} // namespace
} // namespace orvell
