/*
 * Runs the SQL that reads tracks and stores catalogue or own-file values on them, packed as
 * function objects so that callers can be given another implementation. Both storing operations go
 * through storeBaseline and differ in the time they pass: a present time marks the track, nullopt
 * leaves the mark as it is. A marked track drops out of fetchUnenrichedTrackIDs, so that column
 * ties the storing side to the selecting side.
 */
#include "core/enrichment/MusicKitBaselinePersistence.h"

#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/persistence/StoredNow.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <fmt/format.h>

#include <chrono>

namespace orvell {

namespace {

using platform::Database;
using platform::UUID;

// Issues several statements without opening a transaction, so it must run inside a write access;
// otherwise a failure halfway could leave the old links deleted and the new ones missing. With
// triedAt nullopt a track that is already marked stays marked.
void storeBaseline(Database& database, const UUID& trackID, const MusicKitBaselineResult& result,
                   std::optional<platform::Date> triedAt) {
    // What the catalogue does not know leaves what the track has: a stored value is never lost to NULL.
    database.execute(
        "UPDATE tracks SET album_title = COALESCE(?, album_title), "
        "first_release_date = COALESCE(?, first_release_date), artwork_url = COALESCE(?, artwork_url), "
        "baseline_enriched_at = COALESCE(?, baseline_enriched_at) WHERE id = ?",
        platform::makeStatementArguments(result.albumTitle, result.releaseDate, result.artworkURL, triedAt,
                                         trackID));
    // Here the stored value wins, the reverse of the COALESCE above: with 200 stored and 215 in
    // the result the row keeps 200, and only NULL becomes 215.
    if (result.duration) {
        database.execute("UPDATE tracks SET duration = ? WHERE id = ? AND duration IS NULL",
                         platform::makeStatementArguments(*result.duration, trackID));
    }
    // A result without artists says nothing about them, so the links the track has stay.
    if (result.artists.empty()) return;
    // Deleting first makes the result's list the complete set: links to A and B with a result of B
    // and C end as B and C. Rows in artists stay, as other tracks may link to them.
    database.execute("DELETE FROM track_artists WHERE track_id = ?",
                     platform::makeStatementArguments(trackID));
    for (const auto& artist : result.artists) {
        // Artist rows are shared between tracks, so a changed name shows on every track linked to
        // that id.
        database.execute("INSERT INTO artists (artist_id, name) VALUES (?, ?) "
                         "ON CONFLICT (artist_id) DO UPDATE SET name = excluded.name",
                         platform::makeStatementArguments(artist.id, artist.name));
        // OR IGNORE lets an artist listed twice in the result pass a uniqueness conflict instead
        // of failing the whole write.
        database.execute("INSERT OR IGNORE INTO track_artists (track_id, artist_id) VALUES (?, ?)",
                         platform::makeStatementArguments(trackID, artist.id));
    }
}

} // namespace

std::string MusicKitBaselinePersistence::releaseDateText(platform::Date date) {
    // floor rounds down even before 1970: one hour before the epoch gives 1969-12-31, where
    // truncation towards zero would give 1970-01-01.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

MusicKitBaselinePersistence MusicKitBaselinePersistence::live(platform::DatabaseQueue& queue) {
    // The closures copy this pointer, so copies of the returned value work on the same queue and
    // none owns it.
    auto* const db = &queue;
    return {
        .fetchUnenrichedTrackIDs =
            [db] {
                return db->read([](Database& database) {
                    std::vector<UUID> trackIDs;
                    for (const auto& row :
                         database.fetchAll("SELECT id FROM tracks WHERE baseline_enriched_at IS NULL ORDER "
                                           "BY first_heard_at DESC"))
                        trackIDs.push_back(row.get<UUID>("id"));
                    return trackIDs;
                });
            },
        .fetchTrack =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    return fetchRecord<Track>(database, "SELECT * FROM tracks WHERE id = ?",
                                              platform::makeStatementArguments(trackID));
                });
            },
        .updateMusicKitBaseline =
            [db](const UUID& trackID, const MusicKitBaselineResult& result) {
                // storedNow() is called inside the write, so the mark carries the time the
                // transaction runs.
                db->write([&](Database& database) { storeBaseline(database, trackID, result, storedNow()); });
            },
        .markBaselineEnriched =
            [db](const UUID& trackID) {
                // Overwrites an earlier mark; an id without a row updates nothing and raises no
                // error.
                db->write([&](Database& database) {
                    database.execute("UPDATE tracks SET baseline_enriched_at = ? WHERE id = ?",
                                     platform::makeStatementArguments(storedNow(), trackID));
                });
            },
        .storeOwnValues =
            [db](const UUID& trackID, const MusicKitBaselineResult& result) {
                db->write(
                    [&](Database& database) { storeBaseline(database, trackID, result, std::nullopt); });
            },
    };
}

MusicKitBaselinePersistence MusicKitBaselinePersistenceKey::liveValue() {
    return MusicKitBaselinePersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

MusicKitBaselinePersistence MusicKitBaselinePersistenceKey::testValue() {
    using platform::unimplemented;
    return {
        .fetchUnenrichedTrackIDs =
            unimplemented<std::vector<UUID>()>("MusicKitBaselinePersistence.fetchUnenrichedTrackIDs"),
        .fetchTrack =
            unimplemented<std::optional<Track>(const UUID&)>("MusicKitBaselinePersistence.fetchTrack"),
        .updateMusicKitBaseline = unimplemented<void(const UUID&, const MusicKitBaselineResult&)>(
            "MusicKitBaselinePersistence.updateMusicKitBaseline"),
        .markBaselineEnriched =
            unimplemented<void(const UUID&)>("MusicKitBaselinePersistence.markBaselineEnriched"),
        .storeOwnValues = unimplemented<void(const UUID&, const MusicKitBaselineResult&)>(
            "MusicKitBaselinePersistence.storeOwnValues"),
    };
}

} // namespace orvell
