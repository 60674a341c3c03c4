/*
 * Checks how values travel into SQLite and back, and how rows and statements behave around that
 * trip. The value tests bind through roundTrip and then ask storedClass what SQLite actually kept.
 * Others read columns in place with ColumnReader, decode whole rows by name or scope, or run
 * prepared statements repeatedly. Each test gets a new file with an empty table t, so row counts
 * and ids in the expectations start from nothing.
 */
#include "platform/database/DatabaseQueue.h"
#include "platform/testing/TemporaryDirectory.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class RowTest : public testing::Test {
protected:
    // Declared ahead of queue, which takes its path from it and is destroyed before it.
    TemporaryDirectory directory{"row-test"};
    DatabaseQueue queue{directory.path() / "values.sqlite"};

    void SetUp() override {
        // v has no declared type, so SQLite applies no type conversion on insert and keeps the
        // storage class of the bound value. With a TEXT column, for instance, a bound integer
        // would come back as text.
        queue.writeWithoutTransaction(
            [](Database& db) { db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"); });
    }

    // Stores one bound value in a real file and reads it back through a second statement.
    template <typename In, typename Out = In>
    Out roundTrip(const In& value) {
        // The DELETE keeps the table at one row, so calls can follow one another with the same id.
        // Out differs from In when a test wants to see the stored form, or when In is a view that
        // cannot own the result.
        return queue.write([&](Database& db) {
            db.execute("DELETE FROM t");
            db.execute("INSERT INTO t (id, v) VALUES (1, ?)", value);
            return db.fetchScalar<Out>("SELECT v FROM t WHERE id = 1");
        });
    }

    // Describes the value left by the latest roundTrip, so it has to be called right after the one
    // it checks.
    DatabaseValue::StorageClass storedClass() {
        return queue.read(
            [](Database& db) { return db.fetchScalar<DatabaseValue>("SELECT v FROM t").storageClass(); });
    }
};

TEST_F(RowTest, BoundValuesRoundTripInTheirStorageClass) {
    EXPECT_EQ(roundTrip(true), true);
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::integer);
    // Reading a bool back as an integer shows its stored form, 1 or 0.
    EXPECT_EQ((roundTrip<bool, std::int64_t>(true)), 1);
    EXPECT_EQ((roundTrip<bool, std::int64_t>(false)), 0);
    // The extremes would expose a detour through double, which cannot represent the 64-bit maximum
    // exactly.
    EXPECT_EQ(roundTrip(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(roundTrip(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundTrip(-7), -7);
    // The largest 16-bit unsigned value; a signed 16-bit step on the way would turn it into -1.
    EXPECT_EQ(roundTrip(std::uint16_t{65535}), 65535);
    EXPECT_DOUBLE_EQ(roundTrip(2.5), 2.5);
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::real);
    EXPECT_EQ(roundTrip(std::string("Crème brûlée")), "Crème brûlée");
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::text);
    EXPECT_EQ((roundTrip<std::string_view, std::string>("view")), "view");
    EXPECT_EQ((roundTrip<const char*, std::string>("pointer")), "pointer");
    EXPECT_EQ(roundTrip(std::string()), "");
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::text);
    // The explicit length of 10 (3 + 1 + 6) keeps the embedded NUL; without it the literal would
    // end after "nul". The test fails if binding or reading stops at the NUL.
    EXPECT_EQ(roundTrip(std::string("nul\0inside", 10)), std::string("nul\0inside", 10));

    const Blob bytes{0x00, 0xff, 0x10, 0x00};
    EXPECT_EQ(roundTrip(bytes), bytes);
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::blob);
    EXPECT_EQ((roundTrip<std::span<const std::uint8_t>, Blob>(std::span(bytes))), bytes);
    EXPECT_EQ(roundTrip(Blob{}), Blob{});
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::blob) << "an empty blob is not NULL";
}

TEST_F(RowTest, ColumnReaderReadsEveryRowInPlaceAndTheStatementRunsAgain) {
    const Blob bytes{0x00, 0xff, 0x10, 0x00};
    queue.write([&](Database& db) {
        db.execute("DELETE FROM t");
        // One row per storage class: integer, real, text with an embedded NUL, NULL, and the blob
        // inserted below.
        db.execute("INSERT INTO t (id, v) VALUES (1, ?), (2, ?), (3, ?), (4, NULL)", std::int64_t{-7}, 2.5,
                   std::string("nul\0inside", 10));
        db.execute("INSERT INTO t (id, v) VALUES (5, ?)", bytes);
    });
    // Owns copies of everything read from one column, since the reader's text and blob results
    // point into memory that SQLite manages.
    struct Read {
        bool isNull;
        std::int64_t integer;
        double real;
        std::string text;
        Blob blob;
    };
    const auto readAll = [&](Statement& statement) {
        std::vector<Read> rows;
        statement.forEachRow([&](const ColumnReader& columns) {
            // Each read may convert the value and move what an earlier one pointed to: copy first.
            Read read{};
            const auto blob = columns.blob(0);
            read.blob.assign(blob.begin(), blob.end());
            read.text = std::string(columns.text(0));
            read.isNull = columns.isNull(0);
            read.integer = columns.integer(0);
            read.real = columns.real(0);
            rows.push_back(std::move(read));
        });
        return rows;
    };
    queue.read([&](Database& db) {
        auto statement = db.makeStatement("SELECT v FROM t ORDER BY id");
        // The second pass uses the same statement without preparing it again, so it must start
        // over from the first row after having run to the end.
        for (int run = 0; run < 2; ++run) {
            const auto rows = readAll(statement);
            ASSERT_EQ(rows.size(), 5U);
            // Ordered by id, so rows[n] holds the row with id n + 1. Each row is checked in the
            // types that suit its value, although readAll read it in all of them.
            EXPECT_EQ(rows[0].integer, -7);
            EXPECT_DOUBLE_EQ(rows[1].real, 2.5);
            EXPECT_EQ(rows[2].text, std::string("nul\0inside", 10));
            EXPECT_TRUE(rows[3].isNull);
            // NULL reads as empty text and an empty blob, so isNull is what tells it apart from a
            // stored empty value.
            EXPECT_TRUE(rows[3].text.empty());
            EXPECT_TRUE(rows[3].blob.empty());
            EXPECT_FALSE(rows[4].isNull);
            EXPECT_EQ(rows[4].blob, bytes);
        }
    });
}

TEST_F(RowTest, ColumnReaderPassesOnTheErrorOfItsBody) {
    queue.write([](Database& db) { db.execute("INSERT INTO t (id, v) VALUES (1, 1), (2, 2)"); });
    int seen = 0;
    EXPECT_THROW(queue.read([&](Database& db) {
        db.forEachRow("SELECT v FROM t", {}, [&](const ColumnReader&) {
            ++seen;
            throw std::runtime_error("stop");
        });
    }),
                 std::runtime_error);
    // Two rows match, so a count of 1 shows that the exception ended the iteration at the first.
    EXPECT_EQ(seen, 1);
    // Reading again shows that the queue still works after the exception passed through it.
    EXPECT_EQ(queue.read([](Database& db) { return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM t"); }),
              2);
}

TEST_F(RowTest, ColumnReaderStopsWhereItsBodySaysAndTheStatementRunsAgain) {
    queue.write([](Database& db) { db.execute("INSERT INTO t (id, v) VALUES (1, 1), (2, 2), (3, 3)"); });
    queue.read([](Database& db) {
        auto statement = db.makeStatement("SELECT v FROM t ORDER BY id");
        // The body sees the row that makes it return false, so stopping at 2 visits 1 and 2.
        // Stopping at 3 visits all three rows, which also requires the statement to restart from
        // the first row after the early stop.
        for (const std::int64_t stopAt : {2, 3}) {
            std::vector<std::int64_t> seen;
            statement.forEachRowWhile([&](const ColumnReader& columns) {
                seen.push_back(columns.integer(0));
                return columns.integer(0) < stopAt;
            });
            EXPECT_EQ(seen.size(), static_cast<std::size_t>(stopAt));
        }
    });
}

TEST_F(RowTest, OptionalsBindAndReadNull) {
    EXPECT_EQ(roundTrip(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::null);
    EXPECT_EQ(roundTrip(std::optional<std::string>("x")), "x");
    // Reading as DatabaseValue keeps NULL as a value instead of treating it as an error.
    EXPECT_EQ(roundTrip(DatabaseValue::null()), DatabaseValue::null());
    // A NULL carries no trace of the type it was bound as, so an empty optional<int> reads as an
    // empty optional<Blob>.
    EXPECT_EQ((roundTrip<std::optional<int>, std::optional<Blob>>(std::nullopt)), std::nullopt);
}

TEST_F(RowTest, IdentifiersAndDatesUseTheirStoredForms) {
    const auto uuid = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(roundTrip(uuid), uuid);
    EXPECT_EQ(storedClass(), DatabaseValue::StorageClass::blob);
    EXPECT_EQ((roundTrip<UUID, Blob>(uuid)), Blob(uuid.bytes().begin(), uuid.bytes().end()));
    // Takes the text branch of the conversion. The lower-case text must give the same identifier
    // as the upper-case literal above.
    EXPECT_EQ((roundTrip<std::string, UUID>("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), uuid);

    // Single-digit month, day, minute and second values show that the text form pads with zeros.
    const Date date = std::chrono::sys_days(std::chrono::year(2024) / 3 / 9) + 13h + 5min + 7s + 250ms;
    EXPECT_EQ((roundTrip<Date, std::string>(date)), "2024-03-09 13:05:07.250");
    EXPECT_EQ(roundTrip(date), date);
}

TEST_F(RowTest, UndecodableValuesAreDatabaseErrorsNamingTheColumn) {
    // sql serves both as the query to run and as the text that the error must carry.
    struct Case {
        const char* sql;
        std::function<void(const Row&)> read;
    };
    // Conversions are strict: 1.5 is not rounded to an integer, 300 does not fit the 0 to 255 of
    // uint8_t, and a blob of 2 bytes is too short for the 16 of an identifier. The last case shows
    // that optional covers NULL alone: text that is no date still throws instead of reading as
    // nullopt.
    const std::array cases{
        Case{"SELECT NULL AS title", [](const Row& row) { row.get<std::string>("title"); }},
        Case{"SELECT 'abc' AS title", [](const Row& row) { row.get<std::int64_t>("title"); }},
        Case{"SELECT 1.5 AS title", [](const Row& row) { row.get<std::int64_t>(0); }},
        Case{"SELECT 300 AS title", [](const Row& row) { row.get<std::uint8_t>(0); }},
        Case{"SELECT x'0102' AS title", [](const Row& row) { row.get<std::string>(0); }},
        Case{"SELECT 'text' AS title", [](const Row& row) { row.get<Blob>(0); }},
        Case{"SELECT x'0102' AS title", [](const Row& row) { row.get<UUID>(0); }},
        Case{"SELECT 'not-a-uuid' AS title", [](const Row& row) { row.get<UUID>(0); }},
        Case{"SELECT 'yesterday' AS title", [](const Row& row) { row.get<std::optional<Date>>(0); }},
    };
    for (const auto& testCase : cases) {
        // The row owns its values, so it can be decoded after the read has ended.
        const auto row = *queue.read([&](Database& db) { return db.fetchOne(testCase.sql); });
        try {
            testCase.read(row);
            ADD_FAILURE() << testCase.sql << " decoded";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_MISMATCH) << testCase.sql;
            // The quotes match the message built by throwUndecodable, so a bare "title" elsewhere
            // in the text would not satisfy this.
            EXPECT_NE(std::string(error.what()).find("\"title\""), std::string::npos) << error.what();
            EXPECT_EQ(error.sql(), testCase.sql);
        }
    }
}

TEST_F(RowTest, ColumnsMatchByNameCaseInsensitivelyAndLeftmostFirst) {
    const auto row =
        *queue.read([](Database& db) { return db.fetchOne("SELECT 1 AS id, 'x' AS Name, 2 AS id"); });
    // Columns 0 and 2 both match, and the leftmost gives 1 rather than 2.
    EXPECT_EQ(row.get<int>("ID"), 1);
    EXPECT_EQ(row.get<std::string>("name"), "x");
    EXPECT_TRUE(row.hasColumn("NAME"));
    EXPECT_FALSE(row.hasColumn("missing"));
    EXPECT_THROW(row.get<int>("missing"), DatabaseError);
    // The row has three columns, so 3 is the first index out of range.
    EXPECT_THROW(row.value(3), DatabaseError);
}

TEST_F(RowTest, ScopesKeepJoinedTablesApart) {
    const auto row = *queue.writeWithoutTransaction([](Database& db) {
        db.execute("CREATE TABLE tracks (id INTEGER PRIMARY KEY, title TEXT)");
        db.execute("CREATE TABLE listens (id INTEGER PRIMARY KEY, track_id INTEGER)");
        db.execute("INSERT INTO tracks VALUES (7, 'Song'); INSERT INTO listens VALUES (3, 7)");
        // Yields the columns id, track_id, id, title. By name alone, "id" would reach the listen
        // and leave the track's id hidden.
        return db.fetchOne("SELECT l.*, t.* FROM listens l JOIN tracks t ON t.id = l.track_id");
    });
    // listen covers columns 0 and 1; track has no count and takes the remaining two.
    const auto scoped = row.scoped({{"listen", 2}, {"track", std::nullopt}});
    EXPECT_EQ(scoped.scope("listen").get<int>("id"), 3);
    EXPECT_EQ(scoped.scope("track").get<int>("id"), 7);
    EXPECT_EQ(scoped.scope("track").get<std::string>("title"), "Song");
    EXPECT_EQ(scoped.scope("track").count(), 2u);
    EXPECT_FALSE(scoped.scope("listen").hasColumn("title"));
    EXPECT_TRUE(scoped.hasScope("track"));
    EXPECT_THROW(scoped.scope("artist"), DatabaseError);
    // The scopes ask for 3 + 2 = 5 columns of a row that has 4.
    EXPECT_THROW(row.scoped({{"listen", 3}, {"track", 2}}), DatabaseError);
}

TEST_F(RowTest, ArgumentCountMustMatchTheParameters) {
    queue.write([](Database& db) {
        // Too few arguments are an error rather than NULLs for the unbound parameters.
        EXPECT_THROW(db.execute("INSERT INTO t (id, v) VALUES (?, ?)", 1), DatabaseError);
        EXPECT_THROW(db.execute("INSERT INTO t (id, v) VALUES (?, ?)", 1, 2, 3), DatabaseError);
        EXPECT_THROW(db.fetchAll("SELECT * FROM t WHERE id = ?"), DatabaseError);
    });
}

TEST_F(RowTest, ExecuteRunsEveryStatementConsumingArgumentsInOrder) {
    queue.write([](Database& db) {
        // The first statement consumes 1 and "a", and the second takes 2 for its single parameter.
        // The comment between them must not count as a statement or disturb the split.
        db.execute("INSERT INTO t (id, v) VALUES (?, ?); -- first\n INSERT INTO t (id, v) VALUES (?, 'b');",
                   1, "a", 2);
        EXPECT_EQ(db.fetchColumn<std::string>("SELECT v FROM t ORDER BY id"),
                  (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(db.lastInsertRowID(), 2);
        db.execute("UPDATE t SET v = 'c'");
        // Counts the rows touched by the latest UPDATE, here both.
        EXPECT_EQ(db.changesCount(), 2);
    });
}

TEST_F(RowTest, ScalarWithoutRowIsNulloptOnlyForOptionals) {
    queue.read([](Database& db) {
        // The table is empty, so there is no row at all, which is different from a row holding
        // NULL.
        EXPECT_EQ(db.fetchScalar<std::optional<std::int64_t>>("SELECT v FROM t"), std::nullopt);
        EXPECT_THROW(db.fetchScalar<std::int64_t>("SELECT v FROM t"), DatabaseError);
        // An aggregate without GROUP BY returns a row even for an empty table, so a non-optional
        // read works.
        EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM t"), 0);
    });
}

TEST_F(RowTest, StatementsRunAgainWithNewArguments) {
    queue.write([](Database& db) {
        auto insert = db.makeStatement("INSERT INTO t (id, v) VALUES (?, ?)");
        EXPECT_FALSE(insert.isReadOnly());
        for (int id = 1; id <= 3; ++id) {
            // Stores ten times the id, so each later lookup has a distinct expected value: 20 for
            // id 2 and 30 for id 3.
            insert.bind(id, id * 10);
            insert.execute();
        }
        auto select = db.makeStatement("SELECT v FROM t WHERE id = ?");
        select.bind(2);
        EXPECT_EQ(select.fetchOne()->get<int>(0), 20);
        // Binding again right after a fetch works without an explicit reset by the caller.
        select.bind(3);
        EXPECT_EQ(select.fetchAll().at(0).get<int>(0), 30);
        EXPECT_EQ(select.columnNames(), std::vector<std::string>{"v"});
        // A prepared statement covers a single SQL statement, unlike execute, which runs several
        // in turn.
        EXPECT_THROW(db.makeStatement("SELECT 1; SELECT 2"), DatabaseError);
    });
}

} // namespace
} // namespace platform
