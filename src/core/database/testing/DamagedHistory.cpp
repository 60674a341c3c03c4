/*
 * Fills a history with 500 tracks, asks SQLite for the root page of the artist and title index,
 * and damages that page after the database is closed.
 */
#include "core/database/testing/DamagedHistory.h"

#include "core/database/TrackDatabase.h"
#include "platform/testing/DamagedFile.h"

#include <cstdint>
#include <string>

namespace orvell::testing {

void writeHistoryDamagedInTheMiddle(const std::filesystem::path& file) {
    // Both values outlive the scope below because the damage is done after it. SQLite numbers
    // pages from 1, hence the subtraction: with a page size of 4096, page 5 starts at byte 16384.
    std::int64_t indexPage = 0;
    std::int64_t pageSize = 0;
    {
        const auto history = TrackDatabase::open(file);
        history->dbQueue().write([](platform::Database& db) {
            for (int index = 0; index < 500; ++index) {
                // Identifiers and Shazam identifiers differ from row to row, while the artists
                // repeat after seven.
                db.execute("INSERT INTO tracks (id, shazam_id, title, artist, first_heard_at) VALUES (?, ?, "
                           "?, ?, 0)",
                           "track-" + std::to_string(index), "shazam-" + std::to_string(index),
                           "Title " + std::to_string(index), "Artist " + std::to_string(index % 7));
            }
        });
        history->dbQueue().read([&](platform::Database& db) {
            indexPage = db.fetchScalar<std::int64_t>(
                "SELECT rootpage FROM sqlite_master WHERE name = 'idx_tracks_artist_title'");
            pageSize = db.fetchScalar<std::int64_t>("PRAGMA page_size");
        });
    }
    // Closing the last connection wrote every page into the file itself.
    platform::damageBytes(file, static_cast<std::size_t>((indexPage - 1) * pageSize),
                          static_cast<std::size_t>(pageSize));
}

} // namespace orvell::testing
