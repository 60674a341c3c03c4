/*
 * Checks when value and table observations fetch again and what they deliver, against a real
 * SQLite file in a temporary directory. Most tests start an observation, commit through the queue,
 * then call drain to run the deliveries that wait on the manually driven main queue. Comparing the
 * whole list of delivered values shows missing, repeated and misordered deliveries alike.
 */
#include "platform/database/ValueObservation.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace platform {
namespace {

class ObservationTest : public testing::Test {
protected:
    TemporaryDirectory directory{"observation-test"};
    DatabaseQueue queue{directory.path() / "observed.sqlite"};

    void SetUp() override {
        // The main queue is shared by the whole process, so jobs left by an earlier test are run
        // before this one begins.
        drain();
        queue.writeWithoutTransaction([](Database& db) {
            db.execute("CREATE TABLE listens (id INTEGER PRIMARY KEY, title TEXT)");
            db.execute("CREATE TABLE artists (id INTEGER PRIMARY KEY, name TEXT)");
        });
    }

    // The cast is valid only if the test program has installed a ManualMainQueue as the shared
    // main queue.
    static void drain() { static_cast<ManualMainQueue&>(MainQueue::shared()).drain(); }

    void insertListen(const std::string& title = "t") {
        queue.write([&](Database& db) { db.execute("INSERT INTO listens (title) VALUES (?)", title); });
    }

    static ValueObservation<std::int64_t> listenCount() {
        return ValueObservation<std::int64_t>::trackingReadTables(
            [](Database& db) { return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens"); });
    }
};

TEST_F(ObservationTest, DeliversTheInitialValueThenOnePerRelevantCommit) {
    std::vector<std::int64_t> values;
    // The token has to be kept in a variable: its destruction ends the observation.
    auto token = listenCount().start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    EXPECT_TRUE(values.empty()) << "delivered on the main queue";
    drain();
    EXPECT_EQ(values, std::vector<std::int64_t>{0});

    insertListen();
    // Two inserts in one transaction make one commit, so the count goes from 1 straight to 3 and 2
    // is never delivered.
    queue.write([](Database& db) {
        db.execute("INSERT INTO listens (title) VALUES ('a')");
        db.execute("INSERT INTO listens (title) VALUES ('b')");
    });
    drain();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 1, 3}));
}

TEST_F(ObservationTest, IgnoresRollbacksUnrelatedTablesAndUnchangedValues) {
    std::vector<std::int64_t> values;
    auto token = listenCount().start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    drain();

    // The exception rolls the insert back, so there is no commit to report and the count stays 0.
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("INSERT INTO listens (title) VALUES ('x')");
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    queue.write([](Database& db) { db.execute("INSERT INTO artists (name) VALUES ('x')"); });
    // The table is empty after the rollback, so this update changes no row; a fetch would give 0
    // again in any case.
    queue.write([](Database& db) { db.execute("UPDATE listens SET title = 'y'"); });
    drain();
    EXPECT_EQ(values, std::vector<std::int64_t>{0});
}

TEST_F(ObservationTest, DeclaredRegionDecidesWhenToFetchAgain) {
    int fetches = 0;
    // The region names a table that the fetch does not read, and in another case than the
    // schema's, so the test also covers the lower-casing of declared names.
    auto observation = ValueObservation<std::int64_t>::tracking({"Artists"}, [&](Database& db) {
        ++fetches;
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
    });
    std::vector<std::int64_t> values;
    auto token = observation.start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    insertListen();
    EXPECT_EQ(fetches, 1) << "listens is not in the declared region";
    // The second fetch is caused by artists but counts listens, and so picks up the row inserted
    // earlier: the values are 0, then 1.
    queue.write([](Database& db) { db.execute("INSERT INTO artists (name) VALUES ('x')"); });
    EXPECT_EQ(fetches, 2);
    drain();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 1}));
}

// Covers two changes that are easy to miss through SQLite's update hook: a DELETE without WHERE,
// which SQLite may carry out by clearing the table without visiting its rows, and a DROP TABLE,
// which is a schema statement.
TEST_F(ObservationTest, DeletingAllRowsAndDroppingTablesAreSeen) {
    std::vector<std::int64_t> values;
    auto observation = ValueObservation<std::int64_t>::trackingReadTables([](Database& db) {
        // The check lets the fetch succeed after the drop; -1 stands for a missing table and
        // differs from every possible count.
        return db.tableExists("listens") ? db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens") : -1;
    });
    auto token = observation.start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    insertListen();
    insertListen();
    queue.write([](Database& db) { db.execute("DELETE FROM listens"); });
    insertListen();
    queue.writeWithoutTransaction([](Database& db) { db.execute("DROP TABLE listens"); });
    drain();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 1, 2, 0, 1, -1}));
}

TEST_F(ObservationTest, EachAutocommittedStatementCountsAsACommit) {
    std::vector<std::int64_t> values;
    auto token = listenCount().start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    // Both rows are in place when the value is fetched again, so 1 does not appear. The other
    // fetch yields 2 once more, which equals the last value and is not delivered.
    queue.writeWithoutTransaction([](Database& db) {
        db.execute("INSERT INTO listens (title) VALUES ('a')");
        db.execute("INSERT INTO listens (title) VALUES ('b')");
    });
    drain();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 2}))
        << "both commits seen, the second value fetched once more";
}

TEST_F(ObservationTest, TokenDeathStopsDelivery) {
    std::vector<std::int64_t> values;
    auto token = listenCount().start(queue, [&](const std::int64_t& value) { values.push_back(value); });
    drain();
    insertListen();
    // The insert above has queued the value 1; cancelling before the drain must discard it.
    token.cancel();
    drain();
    insertListen();
    drain();
    EXPECT_EQ(values, std::vector<std::int64_t>{0}) << "nothing after cancel, not even what was queued";

    {
        // Two rows exist by now, so the new observation starts with 2. Leaving the scope destroys
        // its token, and the third insert is not delivered.
        auto scoped = listenCount().start(queue, [&](const std::int64_t& value) { values.push_back(value); });
        drain();
    }
    insertListen();
    drain();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 2}));
}

TEST_F(ObservationTest, FailingFetchEndsTheObservationWithItsError) {
    bool fail = false;
    std::vector<std::int64_t> values;
    std::vector<std::string> errors;
    auto observation = ValueObservation<std::int64_t>::trackingReadTables([&](Database& db) {
        // `fail` is captured by reference, so the test can make a single fetch throw between two
        // that would succeed.
        if (fail) db.execute("SELECT * FROM no_such_table");
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
    });
    auto token = observation.start(
        queue, [&](const std::int64_t& value) { values.push_back(value); },
        [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const DatabaseError& databaseError) {
                errors.push_back(databaseError.message());
            }
        });
    fail = true;
    insertListen();
    fail = false;
    // This fetch would succeed and give 2 if the observation were still running; the values
    // staying at 0 show that one failure ends it for good.
    insertListen();
    drain();
    EXPECT_EQ(values, std::vector<std::int64_t>{0});
    EXPECT_EQ(errors, std::vector<std::string>{"no such table: no_such_table"});
}

TEST_F(ObservationTest, ImmediateDeliveryRunsOnTheCommittingThread) {
    std::vector<std::int64_t> values;
    auto token = listenCount().start(
        queue, [&](const std::int64_t& value) { values.push_back(value); }, nullptr,
        ObservationDelivery::immediate);
    // No drain is needed: the first value arrives before start returns, and the next one before
    // insertListen does.
    EXPECT_EQ(values, std::vector<std::int64_t>{0});
    insertListen();
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(static_cast<ManualMainQueue&>(MainQueue::shared()).pendingCount(), 0u);
}

TEST_F(ObservationTest, TableObservationFiresOncePerCommitThatTouchesItsTables) {
    int changes = 0;
    // The upper-case name must still match listens, and track_sentiments, which this fixture does
    // not create, must do no harm.
    auto token = queue.observeTables({"LISTENS", "track_sentiments"}, [&] { ++changes; });
    drain();
    EXPECT_EQ(changes, 0) << "no event at the start";

    queue.write([](Database& db) {
        db.execute("INSERT INTO listens (title) VALUES ('a')");
        db.execute("INSERT INTO listens (title) VALUES ('b')");
        db.execute("INSERT INTO artists (name) VALUES ('c')");
    });
    queue.write([](Database& db) { db.execute("INSERT INTO artists (name) VALUES ('d')"); });
    EXPECT_THROW(queue.write([](Database& db) {
        db.execute("DELETE FROM listens");
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    drain();
    // Only the first transaction counts, and once despite its two inserts into listens; the
    // artists commit and the rolled-back delete add nothing.
    EXPECT_EQ(changes, 1);

    queue.write([](Database& db) { db.execute("UPDATE listens SET title = 'z' WHERE id = 1"); });
    drain();
    EXPECT_EQ(changes, 2);

    token.cancel();
    insertListen();
    drain();
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace platform
