/*
 * Tests a track on its own first, for the year read from its release date, and then by inserting
 * tracks into a test database and fetching them back. The storage tests cover the stored forms,
 * absent values, missing columns and the unique Shazam identifier. They share a fixture that
 * GoogleTest constructs anew for each test, so each starts with its own database object.
 */
#include "core/database/Track.h"

#include "core/database/Record.h"
#include "core/database/testing/RecordsTestDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace orvell {
namespace {

using testing::date;
using testing::uuid;

Track minimalTrack(std::uint8_t number) {
    return Track{
        .id = uuid(number), .title = "Glory Box", .artist = "Portishead", .firstHeardAt = date(1'000)};
}

TEST(TrackTest, ReleaseYearReadsTheFirstFourCharacters) {
    // Only the first four characters count, and together they must form one integer. "19991231" is
    // cut to "1999", and "-123" is a valid signed number, but "-12-" fails on its last character.
    // Shorter text is read whole, so "87" gives 87.
    const struct {
        std::optional<std::string> firstReleaseDate;
        std::optional<int> year;
    } cases[] = {
        {"1999-05-01", 1999},
        {"2023", 2023},
        {"87", 87},
        {"2023-", 2023},
        {"19991231", 1999},
        {"+199", 199},
        {"-123", -123},
        {"0042-01-01", 42},
        {"May 1999", std::nullopt},
        {"19a9", std::nullopt},
        {" 199", std::nullopt},
        {"-12-", std::nullopt},
        {"+-12", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto track = minimalTrack(1);
        track.firstReleaseDate = testCase.firstReleaseDate;
        EXPECT_EQ(track.releaseYear(), testCase.year) << testCase.firstReleaseDate.value_or("<absent>");
    }
}

class TrackStorageTest : public ::testing::Test {
protected:
    testing::RecordsTestDatabase database;
};

TEST_F(TrackStorageTest, UsesTheStoredFormsAndNullForAbsentValues) {
    auto track = minimalTrack(7);
    // The helper counts milliseconds from 1970: 1,700,000,000 seconds are 2023-11-14 22:13:20 UTC,
    // and the last 123 show that the stored text keeps the milliseconds.
    track.firstHeardAt = date(1'700'000'000'123);
    database.insert(track);

    const auto row = database.queue().read([](platform::Database& db) {
        // hex() gives two digits for each stored byte, so the 32 digits expected below mean 16 raw
        // bytes; the 36-character text form would give 72.
        return *db.fetchOne("SELECT hex(id) AS id, first_heard_at, shazam_id, isrc, genre, artwork_url, "
                            "apple_music_id, apple_music_url, duration, album_title, first_release_date, "
                            "baseline_enriched_at FROM tracks");
    });
    EXPECT_EQ(row.get<std::string>("id"), "00000000000000000000000000000007");
    EXPECT_EQ(row.get<std::string>("first_heard_at"), "2023-11-14 22:13:20.123");
    // Starts at 2 because the first two columns selected are the identifier and the time, which
    // hold values. A column added to the query belongs after them if it should be null.
    for (std::size_t index = 2; index < row.count(); ++index) {
        EXPECT_TRUE(row.value(index).isNull()) << row.columnNames()[index];
    }
    EXPECT_EQ(database.fetchAll<Track>(), std::vector{track});
}

TEST_F(TrackStorageTest, FetchRecordGivesTheFirstRowOrNothing) {
    database.insert(minimalTrack(1));
    const auto fetch = [&](const platform::UUID& id) {
        return database.queue().read([&](platform::Database& db) {
            return fetchRecord<Track>(db, "SELECT " + recordColumns<Track>() + " FROM tracks WHERE id = ?",
                                      platform::makeStatementArguments(id));
        });
    };

    EXPECT_EQ(fetch(uuid(1)), minimalTrack(1));
    EXPECT_EQ(fetch(uuid(2)), std::nullopt);
}

TEST_F(TrackStorageTest, ColumnsThatARowLacksReadAsAbsentOptionalValues) {
    auto track = minimalTrack(1);
    track.firstReleaseDate = "1994-08-22";
    track.baselineEnrichedAt = date(5'000);
    database.insert(track);

    // The stored row does have a release date and an enrichment time, but the query leaves both
    // out. The result therefore equals a minimal track, not the one inserted.
    const auto partial = database.queue().read([](platform::Database& db) {
        return fetchRecords<Track>(db, "SELECT id, title, artist, first_heard_at FROM tracks");
    });
    EXPECT_EQ(partial, std::vector{minimalTrack(1)});
    EXPECT_THROW(database.queue().read([](platform::Database& db) {
        return fetchRecords<Track>(db, "SELECT id, title, first_heard_at FROM tracks");
    }),
                 platform::DatabaseError)
        << "the artist is required";
}

TEST_F(TrackStorageTest, ShazamIdentifiersAreUnique) {
    auto first = minimalTrack(1);
    first.shazamID = "123";
    database.insert(first);
    auto second = minimalTrack(2);
    second.shazamID = "123";

    EXPECT_THROW(database.insert(second), platform::DatabaseError);
    // SQLite treats nulls as distinct in a unique index, so two tracks without an identifier can
    // coexist. The rejected insert left no row behind, which is why the same track can be inserted
    // now and the total is 3.
    second.shazamID = std::nullopt;
    auto third = minimalTrack(3);
    database.insert(second);
    database.insert(third);
    EXPECT_EQ(database.fetchAll<Track>().size(), 3U);
}

} // namespace
} // namespace orvell
