/*
 * Exercises the migrator against a real SQLite file, from a first run through targets, failures
 * and foreign-key checks to unknown and duplicate identifiers. Most tests start from the same
 * three-step schema and compare three views of the outcome: the steps that executed (ran), the
 * rows in the bookkeeping table (recorded), and the migrator's own answer (appliedIdentifiers).
 * The fixture is built anew for each test, so no database state carries over.
 */
#include "platform/database/Migrator.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

class MigratorTest : public testing::Test {
protected:
    // Must stay above queue: members are built in this order and destroyed in reverse, so the
    // queue goes first.
    TemporaryDirectory directory{"migrator-test"};
    DatabaseQueue queue{directory.path() / "migrations.sqlite"};
    std::vector<std::string> ran;

    // The returned closure captures this, so a migrator built from it must not run after the
    // fixture is gone. It notes the name before executing the SQL, and a rollback does not take
    // that note back.
    Migrator::Migration step(std::string name, std::string sql) {
        return [this, name = std::move(name), sql = std::move(sql)](Database& db) {
            ran.push_back(name);
            db.execute(sql);
        };
    }

    // v2 refers to the table from v1, and v3 alters the table from v2, so running them out of
    // order would break the schema.
    Migrator threeMigrations() {
        Migrator migrator;
        migrator.registerMigration("v1", step("v1", "CREATE TABLE parents (id INTEGER PRIMARY KEY)"));
        migrator.registerMigration(
            "v2", step("v2", "CREATE TABLE children (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL"
                             " REFERENCES parents(id) ON DELETE CASCADE)"));
        migrator.registerMigration("v3", step("v3", "ALTER TABLE children ADD COLUMN name TEXT"));
        return migrator;
    }

    // Reads the table directly, so that the checks do not depend on the migrator's own filtering.
    // The order is alphabetical, which for v1 to v5 equals registration order.
    std::vector<std::string> recorded() {
        return queue.read([](Database& db) {
            return db.fetchColumn<std::string>("SELECT identifier FROM grdb_migrations ORDER BY identifier");
        });
    }
};

TEST_F(MigratorTest, RunsPendingMigrationsInOrderAndRecordsThem) {
    const auto migrator = threeMigrations();
    // Nothing has created the bookkeeping table yet, so both calls take the path for a missing
    // table.
    EXPECT_FALSE(migrator.hasCompletedMigrations(queue));
    EXPECT_TRUE(migrator.appliedIdentifiers(queue).empty());

    migrator.migrate(queue);
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_TRUE(migrator.hasCompletedMigrations(queue));
    queue.read([](Database& db) {
        EXPECT_TRUE(db.fetchScalar<bool>("PRAGMA foreign_keys")) << "enforcement is back on";
        EXPECT_EQ(db.columns("grdb_migrations"),
                  (std::vector<ColumnInfo>{{"identifier", "TEXT", true, std::nullopt, 1}}));
    });

    // Without this, the names from the first run would hide whether the second one ran anything.
    ran.clear();
    migrator.migrate(queue);
    EXPECT_TRUE(ran.empty()) << "recorded migrations never run again";
}

TEST_F(MigratorTest, MigratesUpToATargetAndLaterOn) {
    const auto migrator = threeMigrations();
    migrator.migrate(queue, "v2");
    EXPECT_EQ(migrator.appliedIdentifiers(queue), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_FALSE(migrator.hasCompletedMigrations(queue));
    migrator.migrate(queue);
    // ran collects over both calls: v1 and v2 from the targeted one, then v3 alone from the
    // second.
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_THROW(migrator.migrate(queue, "v9"), std::invalid_argument);
}

TEST_F(MigratorTest, FailingMigrationRollsBackCompletelyAndEarlierOnesStay) {
    auto migrator = threeMigrations();
    // The first two statements succeed and the third fails, so there is both a new table and a new
    // row to undo.
    migrator.registerMigration("v4", [](Database& db) {
        db.execute("CREATE TABLE halfway (id INTEGER)");
        db.execute("INSERT INTO parents (id) VALUES (1)");
        db.execute("INSERT INTO no_such_table VALUES (1)");
    });
    EXPECT_THROW(migrator.migrate(queue), DatabaseError);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"v1", "v2", "v3"}));
    queue.read([](Database& db) {
        EXPECT_FALSE(db.tableExists("halfway"));
        EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM parents"), 0);
        EXPECT_TRUE(db.fetchScalar<bool>("PRAGMA foreign_keys"));
    });
}

TEST_F(MigratorTest, ForeignKeysAreCheckedOnlyAtTheEndOfEachMigration) {
    auto migrator = threeMigrations();
    // A rebuild that is only consistent once complete: the child row exists before its parent.
    migrator.registerMigration("v4", [](Database& db) {
        // Parent 1 does not exist until the next statement. With enforcement on, this insert would
        // fail at once.
        db.execute("INSERT INTO children (id, parent_id) VALUES (1, 1)");
        db.execute("INSERT INTO parents (id) VALUES (1)");
    });
    // Parent 42 is never inserted, so the check before the commit finds the violation.
    migrator.registerMigration(
        "v5", [](Database& db) { db.execute("INSERT INTO children (id, parent_id) VALUES (2, 42)"); });
    try {
        migrator.migrate(queue);
        ADD_FAILURE() << "the dangling child was accepted";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isConstraintViolation()) << error.what();
        EXPECT_NE(std::string(error.what()).find("children"), std::string::npos) << error.what();
    }
    // v4 was committed in its own transaction before v5 began, so it stays recorded.
    EXPECT_EQ(migrator.appliedIdentifiers(queue), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
    // The one row is the child from v4; the child with id 2 went away with v5.
    EXPECT_EQ(queue.read(
                  [](Database& db) { return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM children"); }),
              1);
}

TEST_F(MigratorTest, UnknownRecordedIdentifiersAreIgnored) {
    const auto migrator = threeMigrations();
    queue.writeWithoutTransaction([](Database& db) {
        // Made by hand with the migrator's own definition, so its CREATE TABLE IF NOT EXISTS
        // leaves this table and its row alone.
        db.execute("CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        db.execute("INSERT INTO grdb_migrations VALUES ('from_a_later_build')");
    });
    migrator.migrate(queue);
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2", "v3"}));
    EXPECT_EQ(migrator.appliedIdentifiers(queue), (std::vector<std::string>{"v1", "v2", "v3"}));
    // The table holds four rows here, but completion counts the three that are also registered.
    EXPECT_TRUE(migrator.hasCompletedMigrations(queue));
}

TEST_F(MigratorTest, IdentifiersAreUnique) {
    Migrator migrator;
    migrator.registerMigration("v1", [](Database&) {});
    EXPECT_THROW(migrator.registerMigration("v1", [](Database&) {}), std::logic_error);
    // The duplicate check comes before either push_back, so a refused registration leaves the list
    // unchanged.
    EXPECT_EQ(migrator.registeredIdentifiers(), std::vector<std::string>{"v1"});
}

} // namespace
} // namespace platform
