/*
 * Checks the serialised SQLite queue against real files and in-memory databases: what commits,
 * what rolls back, which errors reach the caller and what observers and the damage handler are
 * told. A shared fixture supplies the file path, a small table and a row counter. Where a result
 * must be visible beyond one connection, or a lock must come from elsewhere, a second queue opens
 * the same path. Where the kind of error matters, the test catches it by hand and records a
 * failure right after the call that should have thrown. The locking tests rely on a helper thread
 * that keeps a transaction open until told to let go.
 */
#include "platform/database/DatabaseQueue.h"
#include "platform/database/ObservationScheduler.h"
#include "platform/testing/DamagedFile.h"
#include "platform/testing/TemporaryDirectory.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class DatabaseQueueTest : public testing::Test {
protected:
    // Must stay above `path`: members are initialised in declaration order, and the initialiser of
    // `path` reads this one.
    TemporaryDirectory directory{"queue-test"};
    std::filesystem::path path = directory.path() / "queue.sqlite";

    // NOT NULL on `name` matters to the rollback test, which inserts NULL to make a statement fail
    // halfway through a transaction.
    static void createTable(DatabaseQueue& queue) {
        queue.writeWithoutTransaction([](Database& db) {
            db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
        });
    }
    // Takes its own turn on the queue, so calling it from inside an access of the same queue would
    // throw instead of counting.
    static std::int64_t itemCount(DatabaseQueue& queue) {
        return queue.read(
            [](Database& db) { return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM items"); });
    }
};

TEST_F(DatabaseQueueTest, CommittedChangesListTheRowsOfTablesThatOnlyGainedRows) {
    DatabaseQueue queue(path);
    queue.writeWithoutTransaction([](Database& db) {
        db.execute("CREATE TABLE a (v)");
        db.execute("CREATE TABLE b (v)");
    });
    // The recorder keeps a reference to this vector, so it is declared before the token and
    // outlives the registration.
    std::vector<DatabaseChanges> seen;
    class Recorder final : public detail::TransactionObserver {
    public:
        explicit Recorder(std::vector<DatabaseChanges>& seen) : seen_(seen) {}
        void databaseDidCommit(Database&, const DatabaseChanges& changes) override {
            seen_.push_back(changes);
        }

    private:
        std::vector<DatabaseChanges>& seen_;
    };
    // The token has to be kept in a variable: a discarded one would end the observation at once
    // and `seen` would stay empty.
    const auto token = queue.addTransactionObserver(
        std::make_shared<Recorder>(seen),
        std::make_shared<detail::ObservationScheduler>(ObservationDelivery::immediate), [](Database&) {});
    // Runs the statements as one transaction, so one notification is expected whatever their
    // number. The expectation does not stop the test when it fails, hence the check for empty
    // before front().
    const auto commit = [&](const std::vector<std::string>& statements) {
        seen.clear();
        queue.write([&](Database& db) {
            for (const auto& sql : statements)
                db.execute(sql);
        });
        EXPECT_EQ(seen.size(), 1U);
        return seen.empty() ? DatabaseChanges{} : seen.front();
    };

    // The table declares no key of its own, so SQLite numbers the rows itself: 1 and 2 in an empty
    // table.
    auto changes = commit({"INSERT INTO a (v) VALUES (1), (2)"});
    EXPECT_EQ(changes.insertedRows, (std::map<std::string, std::vector<std::int64_t>>{{"a", {1, 2}}}));
    // Table `a` gains row 3 but also has row 1 updated in the same transaction, so it counts as
    // changed yet is left out of the inserted rows. Table `b` only gained its row 1 and is listed.
    changes = commit({"INSERT INTO a (v) VALUES (3)", "UPDATE a SET v = 0 WHERE rowid = 1",
                      "INSERT INTO b (v) VALUES (1)"});
    EXPECT_EQ(changes.tables, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(changes.insertedRows, (std::map<std::string, std::vector<std::int64_t>>{{"b", {1}}}));
    changes = commit({"DELETE FROM b"});
    EXPECT_TRUE(changes.insertedRows.empty());
    // Generates 300 rows in one statement. The table is still reported as changed but its rows are
    // not listed, so an observer must read a missing entry as "rows unknown", not as "nothing
    // inserted".
    changes = commit({"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                      "INSERT INTO b (v) SELECT i FROM n"});
    EXPECT_TRUE(changes.tables.contains("b"));
    EXPECT_FALSE(changes.insertedRows.contains("b")) << "more rows than are listed";
}

// A file whose header is sound opens; the damage shows only when an access reaches the page.
TEST_F(DatabaseQueueTest, AnAccessThatMeetsADamagedPageTellsTheDamageHandlerAndFails) {
    {
        // The inner scope closes this connection before the bytes on disk are overwritten, so the
        // later queue has to read them from the file.
        DatabaseQueue queue(path);
        createTable(queue);
        queue.write([](Database& db) {
            for (int index = 0; index < 2000; ++index)
                db.execute("INSERT INTO items (name) VALUES (?)", std::string(200, 'n'));
        });
    }
    // 2000 names of 200 bytes make about 400,000 bytes, well above the 163,840 required here. The
    // test stops if the file is smaller, since the overwritten range might then miss the table's
    // rows.
    ASSERT_GT(std::filesystem::file_size(path), 40U * 4096);
    // Overwrites bytes 81,920 to 86,015, far behind the header at the start of the file, which
    // opening needs intact.
    damageBytes(path, 20 * 4096, 4096);
    DatabaseQueue queue(path);
    std::vector<int> damages;
    queue.setDamageHandler([&](const DatabaseError& error) { damages.push_back(error.resultCode()); });

    // Touches no table, so the damaged range is not read and the handler stays silent.
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchScalar<std::int64_t>("SELECT 1"); }), 1);
    EXPECT_TRUE(damages.empty());
    try {
        // Summing over the names forces a visit to every row, and so to the damaged range.
        queue.read([](Database& db) { db.fetchScalar<std::int64_t>("SELECT SUM(LENGTH(name)) FROM items"); });
        ADD_FAILURE() << "read the damaged page";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isDamage()) << error.what();
    }
    EXPECT_EQ(damages, std::vector<int>{SQLITE_CORRUPT});

    // Other failures are the caller's alone.
    EXPECT_THROW(queue.read([](Database& db) { db.execute("SELECT * FROM missing"); }), DatabaseError);
    EXPECT_EQ(damages.size(), 1U);
}

TEST_F(DatabaseQueueTest, WriteCommitsAndReturnsTheResult) {
    DatabaseQueue queue(path);
    createTable(queue);
    // The value returned by the body comes out of write() once the transaction has committed.
    const auto id = queue.write([](Database& db) {
        EXPECT_TRUE(db.isInsideTransaction());
        db.execute("INSERT INTO items (name) VALUES (?)", "a");
        return db.lastInsertRowID();
    });
    EXPECT_EQ(id, 1);
    // A second connection sees only committed data, so its count proves more than a count on the
    // writing connection would.
    DatabaseQueue other(path);
    EXPECT_EQ(itemCount(other), 1) << "committed to the file";
}

TEST_F(DatabaseQueueTest, FailingWriteRollsBackEverything) {
    DatabaseQueue queue(path);
    createTable(queue);
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("INSERT INTO items (name) VALUES ('a')");
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    // The first insert succeeds and the second breaks NOT NULL. The count of 0 below shows that
    // the successful insert is undone as well.
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("INSERT INTO items (name) VALUES ('b')");
        db.execute("INSERT INTO items (name) VALUES (NULL)");
    }),
                 DatabaseError);
    EXPECT_EQ(itemCount(queue), 0);
    queue.write([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('c')"); });
    EXPECT_EQ(itemCount(queue), 1) << "the queue stays usable";
}

TEST_F(DatabaseQueueTest, ReadRefusesWritesAndLeavesTheConnectionWritable) {
    DatabaseQueue queue(path);
    createTable(queue);
    try {
        queue.read([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('a')"); });
        ADD_FAILURE() << "the read wrote";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_READONLY);
    }
    EXPECT_THROW(queue.read([](Database& db) { db.execute("CREATE TABLE more (id)"); }), DatabaseError);
    EXPECT_EQ(itemCount(queue), 0);
    // Both ways of writing are tried after the refused reads, to show that the read-only state
    // ends with the access even when that access threw: one row each, two in all.
    queue.write([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('a')"); });
    queue.writeWithoutTransaction([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('b')"); });
    EXPECT_EQ(itemCount(queue), 2);
}

TEST_F(DatabaseQueueTest, ReadOnlyConnectionCannotWrite) {
    {
        // The file and its table must exist first, because a read-only connection can create
        // neither.
        DatabaseQueue writer(path);
        createTable(writer);
    }
    DatabaseConfiguration configuration;
    configuration.readOnly = true;
    DatabaseQueue reader(path, configuration);
    EXPECT_EQ(itemCount(reader), 0);
    EXPECT_THROW(reader.writeWithoutTransaction(
                     [](Database& db) { db.execute("INSERT INTO items (name) VALUES ('a')"); }),
                 DatabaseError);
}

TEST_F(DatabaseQueueTest, OpeningAFileThatIsNotADatabaseFails) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the queue opens it. It is longer than SQLite's 100-byte header.
    std::ofstream(path)
        << "not a database, just some text that fills more than one header's worth of bytes......"
           "................................................................................";
    try {
        DatabaseQueue queue(path);
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_NOTADB);
    }
}

TEST_F(DatabaseQueueTest, AccessesAreNotReentrant) {
    DatabaseQueue queue(path);
    // The inner error is caught inside the body, so the outer transaction still ends normally.
    queue.write([&](Database&) {
        try {
            queue.read([](Database&) {});
            ADD_FAILURE() << "reentered";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_MISUSE);
        }
    });
}

TEST_F(DatabaseQueueTest, AccessesFromManyThreadsRunOneAtATime) {
    DatabaseQueue queue(path);
    queue.writeWithoutTransaction([](Database& db) {
        db.execute("CREATE TABLE counter (value INTEGER NOT NULL); INSERT INTO counter VALUES (0)");
    });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int step = 0; step < 50; ++step) {
                // Reads the value and writes it back in two statements. If two accesses
                // overlapped, both could read the same value and one increment would be lost,
                // leaving less than 4 * 50 = 200.
                queue.write([](Database& db) {
                    const auto value = db.fetchScalar<std::int64_t>("SELECT value FROM counter");
                    db.execute("UPDATE counter SET value = ?", value + 1);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(
        queue.read([](Database& db) { return db.fetchScalar<std::int64_t>("SELECT value FROM counter"); }),
        200);
}

// Another connection holds the write lock until `release` is fulfilled.
class WriteLockHolder {
public:
    // Returns only when the helper thread is inside its transaction and has inserted its row, so
    // the lock is certainly held from then on. The table must already exist, and the thread takes
    // its own copy of `path`.
    explicit WriteLockHolder(const std::filesystem::path& path) {
        thread_ = std::thread([this, path] {
            DatabaseQueue holder(path);
            holder.write([&](Database& db) {
                db.execute("INSERT INTO items (name) VALUES ('holder')");
                locked_.set_value();
                // Keeps the body from returning, and with it the transaction open. Once released,
                // the body returns and the row 'holder' is committed.
                release_.get_future().wait();
            });
        });
        locked_.get_future().wait();
    }
    // Releasing has to come before joining, or the join would wait forever for a thread that is
    // itself waiting. Destroying a thread that was not joined would end the program.
    ~WriteLockHolder() {
        release();
        thread_.join();
    }
    // May be called again, as the destructor does after an explicit release. The flag is needed
    // because fulfilling a promise twice throws.
    void release() {
        if (!released_) release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> locked_;
    std::promise<void> release_;
    bool released_ = false;
    std::thread thread_;
};

TEST_F(DatabaseQueueTest, WithoutBusyTimeoutALockedDatabaseFailsAtOnceWithBusy) {
    DatabaseQueue queue(path);
    createTable(queue);
    // Created after the table, which its insert needs, and before the write that is meant to meet
    // the lock.
    WriteLockHolder holder(path);
    try {
        queue.write([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('mine')"); });
        ADD_FAILURE() << "wrote through another connection's lock";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isBusy()) << error.what();
    }
}

TEST_F(DatabaseQueueTest, WithBusyTimeoutAWriteWaitsForTheLock) {
    DatabaseConfiguration configuration;
    // An upper limit, not a delay: the write goes on soon after the lock is released, and the
    // margin keeps slow machines from running into it.
    configuration.busyTimeout = 30s;
    DatabaseQueue queue(path, configuration);
    createTable(queue);
    WriteLockHolder holder(path);
    // The async policy forces a real thread. A deferred task would not start until get(), and the
    // wait below would not report a timeout.
    auto writer = std::async(std::launch::async, [&] {
        queue.write([](Database& db) { db.execute("INSERT INTO items (name) VALUES ('mine')"); });
    });
    // Nothing to observe from outside while SQLite waits; give the writer time to meet the lock.
    EXPECT_EQ(writer.wait_for(200ms), std::future_status::timeout);
    // Must come before `writer` is collected or destroyed, since both wait for a write that is
    // itself waiting for this lock.
    holder.release();
    // Rethrows whatever the write threw and makes sure it has finished before the count, which
    // expects the holder's row and this one.
    writer.get();
    EXPECT_EQ(itemCount(queue), 2);
}

TEST_F(DatabaseQueueTest, ConfigurationIsAppliedToTheConnection) {
    // Counted by reference to show that the preparation runs once, during opening, and not again
    // for each access.
    int preparations = 0;
    DatabaseConfiguration configuration;
    configuration.prepareDatabase = [&](Database& db) {
        ++preparations;
        db.execute("PRAGMA journal_mode = WAL");
    };
    DatabaseQueue queue(path, configuration);
    EXPECT_EQ(preparations, 1);
    queue.read([](Database& db) {
        EXPECT_TRUE(db.fetchScalar<bool>("PRAGMA foreign_keys"));
        EXPECT_EQ(db.fetchScalar<std::string>("PRAGMA journal_mode"), "wal");
    });
    DatabaseConfiguration withoutEnforcement;
    withoutEnforcement.foreignKeysEnabled = false;
    // Foreign keys are enforced by default, as the first queue shows, so switching them off needs
    // its own connection.
    auto withoutForeignKeys = DatabaseQueue::inMemory(withoutEnforcement);
    withoutForeignKeys.read([](Database& db) { EXPECT_FALSE(db.fetchScalar<bool>("PRAGMA foreign_keys")); });
}

TEST_F(DatabaseQueueTest, CustomFunctionsAndCollations) {
    DatabaseConfiguration configuration;
    configuration.prepareDatabase = [](Database& db) {
        // Declared deterministic because SQLite accepts only such functions in an index
        // expression, as used further down.
        db.addFunction({.name = "twice",
                        .argumentCount = 1,
                        .deterministic = true,
                        .body = [](std::span<const DatabaseValue> arguments) -> DatabaseValue {
                            const auto* text = std::get_if<std::string>(&arguments[0].storage());
                            // An exception from the body reaches the caller as a DatabaseError
                            // with the same message. The integer 1 gets here because it holds no
                            // string.
                            if (text == nullptr) throw std::invalid_argument("twice needs text");
                            return DatabaseValue(*text + *text);
                        }});
        db.addFunction(
            {.name = "random_text",
             .argumentCount = 0,
             .deterministic = false,
             .body = [](std::span<const DatabaseValue>) { return DatabaseValue(std::string("r")); }});
        // Follows the usual three-way convention of negative, zero or positive. Only lengths
        // count, so different words of equal length compare as equal.
        db.addCollation("by_length", [](std::string_view left, std::string_view right) {
            return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
        });
    };
    auto queue = DatabaseQueue::inMemory(configuration);
    queue.writeWithoutTransaction([](Database& db) {
        EXPECT_EQ(db.fetchScalar<std::string>("SELECT twice(?)", "ab"), "abab");
        try {
            db.fetchScalar<std::string>("SELECT twice(1)");
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.message(), "twice needs text");
        }
        EXPECT_THROW(db.fetchScalar<std::string>("SELECT twice('a', 'b')"), DatabaseError) << "arity";

        db.execute("CREATE TABLE words (word TEXT)");
        db.execute("CREATE INDEX idx_words_twice ON words (twice(word))");
        EXPECT_THROW(db.execute("CREATE INDEX idx_words_random ON words (random_text())"), DatabaseError)
            << "non-deterministic functions may not be indexed";

        // Each insert also calls `twice` to fill the index, so these words must be text.
        db.execute("INSERT INTO words VALUES ('ccc'), ('a'), ('bb')");
        EXPECT_EQ(db.fetchColumn<std::string>("SELECT word FROM words ORDER BY word COLLATE by_length"),
                  (std::vector<std::string>{"a", "bb", "ccc"}));
    });
}

TEST_F(DatabaseQueueTest, LocalizedCollationIgnoresCaseButNotDiacritics) {
    auto queue = DatabaseQueue::inMemory();
    queue.read([](Database& db) {
        // COLLATE binds to the right operand and decides the comparison. SQLite answers with 1 or
        // 0, which is decoded as a bool.
        const auto compare = [&](const char* left, const char* right) {
            return db.fetchScalar<bool>("SELECT ? = ? COLLATE localizedCaseInsensitiveCompare", left, right);
        };
        EXPECT_TRUE(compare("apple", "APPLE"));
        EXPECT_FALSE(compare("cafe", "café"));
        EXPECT_EQ(db.fetchColumn<std::string>("SELECT column1 FROM (VALUES ('banana'), ('Apple'), ('cherry'))"
                                              " ORDER BY column1 COLLATE localizedCaseInsensitiveCompare"),
                  (std::vector<std::string>{"Apple", "banana", "cherry"}));
    });
}

TEST_F(DatabaseQueueTest, SchemaIntrospection) {
    auto queue = DatabaseQueue::inMemory();
    queue.writeWithoutTransaction([](Database& db) {
        db.execute("CREATE TABLE parents (id INTEGER PRIMARY KEY)");
        db.execute(
            "CREATE TABLE children (a TEXT NOT NULL DEFAULT 'x', parent_id INTEGER REFERENCES parents(id),"
            " PRIMARY KEY (parent_id, a))");
        EXPECT_TRUE(db.tableExists("children"));
        EXPECT_TRUE(db.tableExists("CHILDREN"));
        EXPECT_FALSE(db.tableExists("orphans"));
        // Columns come in declaration order, while the last field is the position in the primary
        // key: the key is (parent_id, a), so `a` has 2 and `parent_id` has 1. The default is kept
        // as SQL text, quotes included.
        EXPECT_EQ(db.columns("children"),
                  (std::vector<ColumnInfo>{{"a", "TEXT", true, "'x'", 2},
                                           {"parent_id", "INTEGER", false, std::nullopt, 1}}));
        EXPECT_THROW(db.columns("orphans"), DatabaseError);

        db.execute("PRAGMA foreign_keys = OFF");
        // No parent has id 9. With enforcement off the row is accepted, leaving one violation to
        // find.
        db.execute("INSERT INTO children VALUES ('a', 9)");
        const auto violations = db.foreignKeyViolations();
        // Stops here on a different count, so that the element access below stays in range.
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_EQ(violations[0].description(), R"([table:"children" rowid:1 parent:"parents" fkid:0])");
        try {
            db.checkForeignKeys();
            ADD_FAILURE() << "no violation reported";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
    });
}

} // namespace
} // namespace platform
