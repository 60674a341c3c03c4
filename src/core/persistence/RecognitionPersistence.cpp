/*
 * Stores recognitions in the history database and answers questions about tracks and listens,
 * through closures gathered in one value. The live closures share the queue's address, and those
 * that use the database do their work inside a single read or write access, so an operation of
 * several steps sees or changes one state. Saving finds or makes a track, then adds its listen,
 * then queues the outbox entries; this order matters because each step needs an identifier from
 * the one before. The duplicate check compares a recognition with the newest listen already saved.
 */
#include "core/persistence/RecognitionPersistence.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ListenContext.h"
#include "core/database/ListenSource.h"
#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <chrono>

namespace orvell {

namespace {

using platform::Database;
using platform::UUID;

const std::string unknown = "Unknown";

// Looks across the listens of all tracks, because isDuplicate has to notice when something else
// was heard since.
std::optional<ListenEvent> newestListen(Database& database) {
    return fetchRecord<ListenEvent>(database, "SELECT * FROM listens ORDER BY recognized_at DESC LIMIT 1");
}

std::vector<ListenEvent> recentListens(Database& database, std::int64_t limit) {
    // SQLite reads a negative LIMIT as no limit at all.
    return fetchRecords<ListenEvent>(database, "SELECT * FROM listens ORDER BY recognized_at DESC LIMIT ?",
                                     platform::makeStatementArguments(std::max<std::int64_t>(limit, 0)));
}

// A missing title or artist becomes "Unknown", while other missing details stay absent. Only the
// first genre is kept, so {"Trip-Hop", "Electronic"} is stored as "Trip-Hop"; the emptiness check
// is needed because front() on an empty list is undefined.
Track trackFromItem(const platform::MatchedMediaItem& item, std::string shazamID, const UUID& id,
                    platform::Date now) {
    return Track{
        .id = id,
        .shazamID = std::move(shazamID),
        .isrc = item.details.isrc,
        .title = item.title.value_or(unknown),
        .artist = item.artist.value_or(unknown),
        .genre = item.details.genres.empty() ? std::nullopt : std::optional(item.details.genres.front()),
        .artworkURL = item.details.artworkURL,
        .appleMusicID = item.details.appleMusicID,
        .appleMusicURL = item.details.appleMusicURL,
        .duration = item.details.duration,
        .firstHeardAt = now,
    };
}

// Identifiers are drawn in an order the tests rely on: a substitute Shazam identifier if the item
// has none, then the track's if it is new, then the listen's. An exception inside the write undoes
// all its inserts.
RecognitionResult saveRecognition(platform::DatabaseQueue& queue, const platform::MatchedMediaItem& item,
                                  const std::vector<ChannelInstanceID>& routedInstanceIDs,
                                  platform::Date recognizedAt) {
    const auto uuid = platform::dependency<platform::UUIDGeneratorKey>();
    // A freshly generated identifier matches no stored track, so an item without a Shazam
    // identifier gets a new track on each save.
    const auto shazamID = item.shazamID ? *item.shazamID : uuid.generate().toString();
    // Cut to what the database keeps, so that the records returned equal those read back.
    const auto now = std::chrono::floor<std::chrono::milliseconds>(recognizedAt);
    return queue.write([&](Database& database) {
        // The lookup shares the write transaction with the insert, so no other writer can add the
        // same track between the two.
        auto track = fetchRecord<Track>(database, "SELECT * FROM tracks WHERE shazam_id = ? LIMIT 1",
                                        platform::makeStatementArguments(shazamID));
        // A stored track is left untouched even when the item now carries more detail, so its
        // first-heard time stays that of the first save.
        if (!track) {
            track = trackFromItem(item, shazamID, uuid.generate(), now);
            insertRecord(database, *track);
        }
        const ListenEvent listen{
            .id = uuid.generate(),
            .trackID = track->id,
            .recognizedAt = now,
            .source = ListenSource::localRecognition,
        };
        insertRecord(database, listen);
        // Comes after the listen's insert because the entries refer to the listen by its
        // identifier.
        ChannelOutbox::insertPending(database, listen.id, routedInstanceIDs, uuid);
        // The track is moved out only here, as the listen above still had to read its identifier.
        return RecognitionResult{.track = std::move(*track), .listen = listen};
    });
}

// Ask before saving: once the recognition is stored, it is itself the newest listen and would
// match with an age of about zero. The read is an access of its own, so the answer holds for the
// history at that moment.
bool isDuplicate(platform::DatabaseQueue& queue, const UUID& trackID, double windowSeconds,
                 platform::Date recognizedAt) {
    const auto newest = queue.read([](Database& database) { return newestListen(database); });
    // An empty history has nothing to repeat, and a newer listen of another track settles the
    // answer before any time is compared.
    if (!newest || newest->trackID != trackID) return false;
    // Compared in seconds rather than as a cutoff time, so that no window, however large or odd,
    // overflows the clock's range; a NaN window never matches.
    const std::chrono::duration<double> age = recognizedAt - newest->recognizedAt;
    // The edge counts as inside: at an age of 300 seconds a window of 300 matches and one of
    // 299.999 does not. A recognition heard 20 seconds before the newest listen has an age of -20,
    // which also passes.
    return age.count() <= windowSeconds;
}

} // namespace

RecognitionPersistence RecognitionPersistence::live(platform::DatabaseQueue& queue) {
    // Each closure copies this pointer, so the returned value can be copied freely without copying
    // or owning the queue.
    auto* const db = &queue;
    return {
        .saveRecognition =
            [db](const platform::MatchedMediaItem& item,
                 const std::vector<ChannelInstanceID>& routedInstanceIDs, platform::Date recognizedAt) {
                // The namespace is spelled out because inside this member function the bare name
                // would find the field of the same name, not the free function.
                return orvell::saveRecognition(*db, item, routedInstanceIDs, recognizedAt);
            },
        .fetchTrack =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    return fetchRecord<Track>(database, "SELECT * FROM tracks WHERE id = ? LIMIT 1",
                                              platform::makeStatementArguments(trackID));
                });
            },
        .fetchTrackByShazamID =
            [db](const std::string& shazamID) {
                return db->read([&](Database& database) {
                    return fetchRecord<Track>(database, "SELECT * FROM tracks WHERE shazam_id = ? LIMIT 1",
                                              platform::makeStatementArguments(shazamID));
                });
            },
        .fetchTrackWithEnrichments =
            [db](const UUID& trackID) {
                return db->read(
                    [&](Database& database) { return orvell::fetchTrackWithEnrichments(database, trackID); });
            },
        .fetchListenWithContext =
            [db](const UUID& listenID) {
                return db->read([&](Database& database) -> std::optional<TrackWithContext> {
                    const auto listen =
                        fetchRecord<ListenEvent>(database, "SELECT * FROM listens WHERE id = ? LIMIT 1",
                                                 platform::makeStatementArguments(listenID));
                    if (!listen) return std::nullopt;
                    auto contexts = buildTrackContexts(database, {*listen});
                    // One listen gives at most one context, and none when its track row is
                    // missing.
                    if (contexts.empty()) return std::nullopt;
                    return std::move(contexts.front());
                });
            },
        .fetchRecentListens =
            [db](std::int64_t limit) {
                return db->read([&](Database& database) { return recentListens(database, limit); });
            },
        .fetchRecentListensWithContext =
            [db](std::int64_t limit) {
                return db->read([&](Database& database) {
                    // The limit is applied before contexts are built, so older listens do not fill
                    // the place of one left out: with a limit of 2 and a missing track for the
                    // newest listen, one context comes back.
                    return buildTrackContexts(database, recentListens(database, limit));
                });
            },
        .deleteListen =
            [db](const UUID& listenID) {
                db->write([&](Database& database) {
                    // The statement names only the listens table, yet the tests expect the
                    // listen's outbox entries to be gone afterwards, so that part rests on the
                    // table definitions.
                    database.execute("DELETE FROM listens WHERE id = ?",
                                     platform::makeStatementArguments(listenID));
                });
            },
        .fetchLatestListenDate =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    // MAX over no rows still gives one row, holding NULL, which the optional turns
                    // into no date.
                    return database.fetchScalar<std::optional<platform::Date>>(
                        "SELECT MAX(recognized_at) FROM listens WHERE track_id = ?",
                        platform::makeStatementArguments(trackID));
                });
            },
        .fetchLatestListen =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    // Of listens heard at the same time the one with the highest rowid wins,
                    // usually the last inserted, so the answer does not vary between calls.
                    return database.fetchScalar<std::optional<UUID>>(
                        "SELECT id FROM listens WHERE track_id = ? ORDER BY recognized_at DESC, rowid DESC "
                        "LIMIT 1",
                        platform::makeStatementArguments(trackID));
                });
            },
        .isDuplicate =
            [db](const UUID& trackID, double windowSeconds, platform::Date recognizedAt) {
                return orvell::isDuplicate(*db, trackID, windowSeconds, recognizedAt);
            },
        .fetchListenCount =
            [db] {
                return db->read([](Database& database) {
                    return database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
                });
            },
        .markPublished = [](const UUID&) {},
    };
}

RecognitionPersistence RecognitionPersistenceKey::liveValue() {
    // The database is looked up once, when the value is built. Only its queue's address is kept,
    // so the database must stay alive as long as the value is used.
    return RecognitionPersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

RecognitionPersistence RecognitionPersistenceKey::testValue() {
    using platform::unimplemented;
    // A new operation needs an entry here too; a field left out would be an empty std::function,
    // which throws std::bad_function_call without reporting the operation's name.
    return {
        .saveRecognition = unimplemented<RecognitionResult(
            const platform::MatchedMediaItem&, const std::vector<ChannelInstanceID>&, platform::Date)>(
            "RecognitionPersistence.saveRecognition"),
        .fetchTrack = unimplemented<std::optional<Track>(const UUID&)>("RecognitionPersistence.fetchTrack"),
        .fetchTrackByShazamID = unimplemented<std::optional<Track>(const std::string&)>(
            "RecognitionPersistence.fetchTrackByShazamID"),
        .fetchTrackWithEnrichments = unimplemented<std::optional<TrackWithEnrichments>(const UUID&)>(
            "RecognitionPersistence.fetchTrackWithEnrichments"),
        .fetchListenWithContext = unimplemented<std::optional<TrackWithContext>(const UUID&)>(
            "RecognitionPersistence.fetchListenWithContext"),
        .fetchRecentListens = unimplemented<std::vector<ListenEvent>(std::int64_t)>(
            "RecognitionPersistence.fetchRecentListens"),
        .fetchRecentListensWithContext = unimplemented<std::vector<TrackWithContext>(std::int64_t)>(
            "RecognitionPersistence.fetchRecentListensWithContext"),
        .deleteListen = unimplemented<void(const UUID&)>("RecognitionPersistence.deleteListen"),
        .fetchLatestListenDate = unimplemented<std::optional<platform::Date>(const UUID&)>(
            "RecognitionPersistence.fetchLatestListenDate"),
        .fetchLatestListen =
            unimplemented<std::optional<UUID>(const UUID&)>("RecognitionPersistence.fetchLatestListen"),
        .isDuplicate =
            unimplemented<bool(const UUID&, double, platform::Date)>("RecognitionPersistence.isDuplicate"),
        .fetchListenCount = unimplemented<std::int64_t()>("RecognitionPersistence.fetchListenCount"),
        .markPublished = unimplemented<void(const UUID&)>("RecognitionPersistence.markPublished"),
    };
}

} // namespace orvell
