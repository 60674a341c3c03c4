/*
 * Checks how listens compare, how the database treats their source columns and how stored rows
 * decode. The fixture stores the one track that every listen refers to, and listen() builds
 * imported listens from a number. Two tests write SQL directly, to produce rows that the record
 * type would not write itself.
 */
#include "core/database/ListenEvent.h"

#include "core/database/Track.h"
#include "core/database/testing/RecordsTestDatabase.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using testing::date;
using testing::uuid;

class ListenEventTest : public ::testing::Test {
protected:
    testing::RecordsTestDatabase database;

    // Without this parent row the foreign key on track_id would have nothing to point at.
    void SetUp() override {
        database.insert(
            Track{.id = uuid(1), .title = "Roads", .artist = "Portishead", .firstHeardAt = date(0)});
    }

    ListenEvent listen(std::uint8_t number, std::optional<std::string> sourceRecognitionID = std::nullopt) {
        return ListenEvent{.id = uuid(number),
                           .trackID = uuid(1),
                           .recognizedAt = date(1'000 * number),
                           .source = ListenSource::shazamLibraryImport,
                           .sourceRecognitionID = std::move(sourceRecognitionID)};
    }
};

TEST_F(ListenEventTest, ListensThatDifferOnlyInTheSourceRecognitionIdentifierDiffer) {
    EXPECT_NE(listen(2, "a"), listen(2, "b"));
    EXPECT_NE(listen(2, "a"), listen(2));
    EXPECT_EQ(listen(2, "a"), listen(2, "a"));
}

TEST_F(ListenEventTest, SourceRecognitionIdentifiersAreUniqueWhenPresent) {
    // Two listens without an identifier may coexist, because the unique index covers just the rows
    // where it is not NULL.
    database.insert(listen(2));
    database.insert(listen(3));
    database.insert(listen(4, "library-1"));

    try {
        database.insert(listen(5, "library-1"));
        FAIL() << "a second listen with the same library entry was stored";
    } catch (const platform::DatabaseError& error) {
        EXPECT_TRUE(error.isConstraintViolation());
    }
    // Of the four inserts the last was refused, and the earlier three rows remain.
    EXPECT_EQ(database.fetchAll<ListenEvent>().size(), 3U);
}

TEST_F(ListenEventTest, ARowWithoutSourceReadsAsALocalRecognition) {
    database.queue().write([](platform::Database& db) {
        db.execute(
            "INSERT INTO listens (id, track_id, recognized_at) VALUES (?, ?, '2023-11-14 22:13:20.000')",
            uuid(9), uuid(1));
    });

    const auto listens = database.fetchAll<ListenEvent>();
    ASSERT_EQ(listens.size(), 1U);
    EXPECT_EQ(listens[0].source, ListenSource::localRecognition);
    // The text is read as UTC: 1'700'000'000'000 milliseconds since the epoch is 2023-11-14
    // 22:13:20.
    EXPECT_EQ(listens[0].recognizedAt, date(1'700'000'000'000));
}

TEST_F(ListenEventTest, AnUnknownSourceMakesTheReadFail) {
    database.insert(listen(2));
    // Raw values are case-sensitive: the stored form begins with a small l. The column has no
    // CHECK, so the wrong spelling is found on reading, not on writing.
    database.queue().write(
        [](platform::Database& db) { db.execute("UPDATE listens SET source = 'LocalRecognition'"); });

    try {
        database.fetchAll<ListenEvent>();
        FAIL() << "the row decoded";
    } catch (const platform::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("source"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace orvell
