/*
 * Opens a history in a temporary directory and adds rows to it, each in a write of its own. A
 * track's identifier, once returned, goes into the calls that add a listen or a like, and a
 * listen's into the one that publishes. Times the caller cannot choose are constants, so the rows
 * do not depend on the clock.
 */
#include "core/database/testing/HistoryTestDatabase.h"

#include "core/database/ChannelPublication.h"
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "platform/foundation/StoredDate.h"

#include <stdexcept>

namespace orvell::testing {

// Relies on the directory being declared before the database: it exists when its path is read
// here, and it is destroyed only after the database.
HistoryTestDatabase::HistoryTestDatabase()
    : database_(TrackDatabase::open(directory_.path() / TrackDatabase::fileName)) {}

platform::UUID HistoryTestDatabase::nextID() {
    ++createdCount_;
    platform::UUID::Bytes bytes{};
    // Writes the counter into the last four bytes with the lowest byte at the end: 258 puts 2 in
    // byte 15 and 1 in byte 14. Compared byte by byte, identifiers then sort in order of creation;
    // with the lowest byte first, 256 would sort before 1.
    for (int index = 0; index < 4; ++index)
        bytes[15 - index] = static_cast<std::uint8_t>(createdCount_ >> (8 * index));
    return platform::UUID(bytes);
}

platform::UUID HistoryTestDatabase::addTrack(const TrackFields& fields) {
    const Track track{.id = nextID(),
                      .title = fields.title,
                      .artist = fields.artist,
                      .artworkURL = fields.artworkURL,
                      .duration = fields.duration,
                      .albumTitle = fields.album,
                      .firstReleaseDate = fields.firstReleaseDate,
                      .firstHeardAt = storedDate("2020-01-01 00:00:00.000")};
    queue().write([&](platform::Database& db) { insertRecord(db, track); });
    return track.id;
}

platform::UUID HistoryTestDatabase::addListen(const platform::UUID& trackID, std::string_view recognizedAt,
                                              ListenSource source) {
    const ListenEvent listen{
        .id = nextID(), .trackID = trackID, .recognizedAt = storedDate(recognizedAt), .source = source};
    queue().write([&](platform::Database& db) { insertRecord(db, listen); });
    return listen.id;
}

// A sentiment has no identifier of its own, so a like does not advance the counter.
void HistoryTestDatabase::like(const platform::UUID& trackID) {
    const TrackSentiment sentiment{.trackID = trackID, .setAt = storedDate("2024-01-01 00:00:00.000")};
    queue().write([&](platform::Database& db) { insertRecord(db, sentiment); });
}

void HistoryTestDatabase::publish(const platform::UUID& listenID, std::string_view instanceID) {
    const ChannelPublication publication{.id = nextID(),
                                         .listenID = listenID,
                                         .channelID = ChannelInstanceID{std::string(instanceID)},
                                         .publishedAt = storedDate("2024-01-01 00:00:00.000")};
    queue().write([&](platform::Database& db) { insertRecord(db, publication); });
}

platform::Date storedDate(std::string_view text) {
    const auto date = platform::StoredDate::parse(text);
    // A mistyped time stops the test here instead of entering the database as some other time.
    if (!date) throw std::invalid_argument("not a stored date: " + std::string(text));
    return *date;
}

} // namespace orvell::testing
