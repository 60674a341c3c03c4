/*
 * Checks against a test database what storing a baseline does to a track row, its artist links and
 * the artist rows. Each test puts rows in through the fixture's database, calls the persistence,
 * and reads the outcome back through it or through the helpers below, which query the tables
 * themselves. Both sides work on the same database queue, so each sees the other's writes. Whole
 * tracks are compared where possible, so a column changed by mistake fails a test even if that
 * test does not name it.
 */
#include "core/enrichment/MusicKitBaselinePersistence.h"

#include "core/database/Artist.h"
#include "core/database/TrackArtist.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/database/DatabaseError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::date;
using Artists = std::vector<MusicKitBaselineResult::ArtistInfo>;

class MusicKitBaselinePersistenceTest : public testing::PersistenceTest {
protected:
    // The database belongs to the base class, which is constructed before this member, so its
    // queue already exists here.
    MusicKitBaselinePersistence persistence = MusicKitBaselinePersistence::live(database.queue());

    // A missing row makes value() throw, so a test that expects the track to exist fails here
    // instead of comparing with nothing.
    Track storedTrack(const platform::UUID& trackID) { return persistence.fetchTrack(trackID).value(); }

    // The artist identifiers linked to the track, in the order the links were inserted.
    std::vector<std::string> linkedArtists(const platform::UUID& trackID) {
        // Without the ORDER BY, SQLite promises no row order, and the tests on link order would
        // prove nothing.
        return database.queue().read([&](platform::Database& db) {
            std::vector<std::string> ids;
            for (const auto& row :
                 db.fetchAll("SELECT artist_id FROM track_artists WHERE track_id = ? ORDER BY rowid",
                             platform::makeStatementArguments(trackID)))
                ids.push_back(row.get<std::string>("artist_id"));
            return ids;
        });
    }

    // Nothing means that no artist row exists, which is how the failure tests see that a store
    // left no artist behind.
    std::optional<std::string> artistName(const std::string& artistID) {
        for (const auto& artist : database.fetchAll<Artist>())
            if (artist.artistID == artistID) return artist.name;
        return std::nullopt;
    }

    // The artist goes in before the link, so the link refers to an existing row.
    void link(const platform::UUID& trackID, const std::string& artistID, const std::string& name) {
        database.insert(Artist{.artistID = artistID, .name = name});
        database.insert(TrackArtist{.trackID = trackID, .artistID = artistID});
    }
};

TEST_F(MusicKitBaselinePersistenceTest, UnenrichedTracksComeFirstHeardMostRecentlyFirst) {
    EXPECT_TRUE(persistence.fetchUnenrichedTrackIDs().empty());

    auto older = addTrack(1);
    auto newer = Track{.id = recordID(2), .title = "New", .artist = "Artist", .firstHeardAt = now};
    database.insert(newer);
    // Heard one second after the newer track, this one would head the list if its marker did not
    // keep it out.
    auto tried = Track{.id = recordID(3),
                       .title = "Tried",
                       .artist = "Artist",
                       .baselineEnrichedAt = now,
                       .firstHeardAt = now + 1s};
    database.insert(tried);

    EXPECT_EQ(persistence.fetchUnenrichedTrackIDs(), (std::vector{newer.id, older.id}));
}

TEST_F(MusicKitBaselinePersistenceTest, FetchTrackReadsTheRowOrNothing) {
    const auto track = addTrack(1, "Teardrop");

    EXPECT_EQ(persistence.fetchTrack(track.id), track);
    EXPECT_EQ(persistence.fetchTrack(recordID(9)), std::nullopt);
}

TEST_F(MusicKitBaselinePersistenceTest, MarkingSetsOnlyTheMarker) {
    // Album and duration are filled first, so that the comparison of the whole row shows marking
    // leaves them alone.
    auto track = addTrack(1);
    track.albumTitle = "Mezzanine";
    track.duration = 331;
    database.queue().write([&](platform::Database& db) { updateRecord(db, track); });

    persistence.markBaselineEnriched(track.id);

    auto expected = track;
    // The marker must equal the test's `now` exactly; a time read from the real clock would not
    // match.
    expected.baselineEnrichedAt = now;
    EXPECT_EQ(storedTrack(track.id), expected);
    EXPECT_TRUE(persistence.fetchUnenrichedTrackIDs().empty());
}

TEST_F(MusicKitBaselinePersistenceTest,
       MarkingOrStoringWithoutArtistsForAMissingTrackSucceedsAndChangesNothing) {
    const auto track = addTrack(1);

    // Both calls must return without throwing, since a track that is gone is no error here. The
    // baseline names no artists, so there is no link to insert that would need the track.
    persistence.markBaselineEnriched(recordID(9));
    persistence.updateMusicKitBaseline(recordID(9), {.catalogID = "1", .albumTitle = "Album"});

    EXPECT_EQ(storedTrack(track.id), track);
}

TEST_F(MusicKitBaselinePersistenceTest, StoringABaselineWritesAlbumReleaseDayDurationAndMarker) {
    const auto track = addTrack(1);

    persistence.updateMusicKitBaseline(
        track.id,
        {.catalogID = "1440", .albumTitle = "Mezzanine", .releaseDate = "1998-04-20", .duration = 331.5});

    // Starting from the inserted track means title, artist and the time first heard must come back
    // unchanged. The half second in 331.5 would be lost if the duration were rounded to whole
    // seconds.
    auto expected = track;
    expected.albumTitle = "Mezzanine";
    expected.firstReleaseDate = "1998-04-20";
    expected.duration = 331.5;
    expected.baselineEnrichedAt = now;
    EXPECT_EQ(storedTrack(track.id), expected);
}

TEST_F(MusicKitBaselinePersistenceTest, AResultWithoutAlbumAndDateKeepsTheStoredOnesAndStillMarks) {
    auto track = addTrack(1);
    track.albumTitle = "Old album";
    track.firstReleaseDate = "1990";
    database.queue().write([&](platform::Database& db) { updateRecord(db, track); });

    // Absent fields mean the catalogue did not say, so they must not clear the album or date. The
    // marker is still set, which keeps the track from being fetched as unenriched again.
    persistence.updateMusicKitBaseline(track.id, {.catalogID = "1"});

    const auto stored = storedTrack(track.id);
    EXPECT_EQ(stored.albumTitle, "Old album");
    EXPECT_EQ(stored.firstReleaseDate, "1990");
    EXPECT_EQ(stored.baselineEnrichedAt, now);
}

TEST_F(MusicKitBaselinePersistenceTest, OwnValuesAreStoredWithoutMarkingTheTrack) {
    auto track = addTrack(1);
    track.duration = 200;
    database.queue().write([&](platform::Database& db) { updateRecord(db, track); });

    persistence.storeOwnValues(
        track.id, {.catalogID = "own-1", .albumTitle = "Own", .releaseDate = "2016", .duration = 180});

    // The copy keeps the duration of 200, because the offered 180 must not replace it, and it
    // keeps the empty marker. With no marker the track is still listed as unenriched.
    auto expected = track;
    expected.albumTitle = "Own";
    expected.firstReleaseDate = "2016";
    EXPECT_EQ(storedTrack(track.id), expected);
    EXPECT_EQ(persistence.fetchUnenrichedTrackIDs(), std::vector{track.id}) << "the catalogue is asked again";
}

TEST_F(MusicKitBaselinePersistenceTest, ADurationTheTrackHasStays) {
    auto track = addTrack(1);
    track.duration = 200;
    database.queue().write([&](platform::Database& db) { updateRecord(db, track); });

    // The offered 331 seconds lose to the 200 already stored; a duration is filled in only where
    // the track has none.
    persistence.updateMusicKitBaseline(track.id, {.catalogID = "1", .duration = 331});

    EXPECT_EQ(storedTrack(track.id).duration, 200);
}

// The day must not depend on the time zone of the machine. At -3,600,000 ms it is 23:00 on the
// last day of 1969; dividing by the length of a day and cutting toward zero would give day 0,
// 1970-01-01, so the division has to round down. The last case lies beyond 32-bit seconds and past
// 2100, which is no leap year.
TEST(MusicKitBaselineReleaseDate, IsTheCalendarDayInUTC) {
    const struct {
        std::int64_t milliseconds;
        std::string text;
    } cases[] = {
        {951'868'800'000, "2000-03-01"}, // midnight
        {951'953'400'000, "2000-03-01"}, // 23:30, another day east of UTC
        {951'867'000'000, "2000-02-29"}, // 23:30 the evening before, another day west of UTC
        {-3'600'000, "1969-12-31"},      // before the epoch
        {7'258'118'400'000, "2200-01-01"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(MusicKitBaselinePersistence::releaseDateText(date(testCase.milliseconds)), testCase.text)
            << testCase.milliseconds;
}

TEST_F(MusicKitBaselinePersistenceTest, ArtistsReplaceTheTracksLinksInListOrderAndKeepOtherArtists) {
    const auto track = addTrack(1);
    // C is linked before A. Had A's old link been kept in place, it would have a lower rowid than
    // the new link to B and the list would read A, B; the expected B, A needs the old links
    // removed and all inserted anew. Carla loses her link but keeps her artist row, and A's row
    // takes the new name.
    link(track.id, "C", "Carla");
    link(track.id, "A", "Old name of A");

    persistence.updateMusicKitBaseline(track.id,
                                       {.catalogID = "1", .artists = Artists{{"B", "Bea"}, {"A", "Ann"}}});

    EXPECT_EQ(linkedArtists(track.id), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(artistName("A"), "Ann");
    EXPECT_EQ(artistName("C"), "Carla");
}

TEST_F(MusicKitBaselinePersistenceTest, AnArtistNamedTwiceIsLinkedOnceUnderItsLastName) {
    const auto track = addTrack(1);

    // The second A must neither fail as a duplicate link nor move the first one, so the order
    // stays A, B. Its name still overwrites the first, so "Anna" wins over "Ann".
    persistence.updateMusicKitBaseline(
        track.id, {.catalogID = "1", .artists = Artists{{"A", "Ann"}, {"B", "Bea"}, {"A", "Anna"}}});

    EXPECT_EQ(linkedArtists(track.id), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(artistName("A"), "Anna");
}

TEST_F(MusicKitBaselinePersistenceTest, AResultWithoutArtistsKeepsTheLinks) {
    const auto track = addTrack(1);
    link(track.id, "C", "Carla");

    // An empty artist list means the catalogue named none, not that the track has none, so the
    // link to C stays.
    persistence.updateMusicKitBaseline(track.id, {.catalogID = "1", .albumTitle = "Album"});

    EXPECT_EQ(linkedArtists(track.id), (std::vector<std::string>{"C"}));
}

TEST_F(MusicKitBaselinePersistenceTest, ArtistsForAMissingTrackFailAndLeaveNothingBehind) {
    const auto track = addTrack(1);

    // Unlike the store without artists, this one has to insert a link to a track that does not
    // exist, and that fails. Artist A must be absent afterwards, even if its row was written
    // before the link was refused.
    EXPECT_THROW(
        persistence.updateMusicKitBaseline(recordID(9), {.catalogID = "1", .artists = Artists{{"A", "Ann"}}}),
        platform::DatabaseError);

    EXPECT_EQ(artistName("A"), std::nullopt);
    EXPECT_EQ(storedTrack(track.id), track);
}

TEST_F(MusicKitBaselinePersistenceTest, AFailedStoreRollsBackEveryColumn) {
    const auto track = addTrack(1);
    link(track.id, "C", "Carla");
    // A trigger that lets the first link in and refuses the second, after the track row has changed.
    database.queue().write([](platform::Database& db) {
        // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves the
        // transaction's earlier changes standing. The clean state expected below therefore has to
        // come from rolling back the whole transaction.
        db.execute("CREATE TRIGGER refuse_b BEFORE INSERT ON track_artists WHEN NEW.artist_id = 'B' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });

    EXPECT_THROW(
        persistence.updateMusicKitBaseline(track.id, {.catalogID = "1",
                                                      .albumTitle = "Album",
                                                      .duration = 3,
                                                      .artists = Artists{{"A", "Ann"}, {"B", "Bea"}}}),
        platform::DatabaseError);

    // By the time B is refused, the track row has changed and the link to A has been let in. The
    // old row and the link to C must be back, and artist A must be gone.
    EXPECT_EQ(storedTrack(track.id), track);
    EXPECT_EQ(linkedArtists(track.id), (std::vector<std::string>{"C"}));
    EXPECT_EQ(artistName("A"), std::nullopt);
}

} // namespace
} // namespace orvell
