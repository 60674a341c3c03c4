/*
 * Keeps the enrichment queue in the service_enrichments table behind a set of closures over one
 * DatabaseQueue. Each closure carries its arguments into a single read or write and runs its SQL
 * there, directly or through a helper from the unnamed namespace that works on the Database it is
 * handed and opens no access itself. An entry starts as pending, and the mark operations find it
 * by track and channel without looking at the state it is in, so the order of the steps is up to
 * the caller. Reads that also need the track share one join layout, which fetchWithTracks cuts
 * apart.
 */
#include "core/persistence/ServiceEnrichmentPersistence.h"

#include "core/database/Record.h"
#include "core/database/ServiceEnrichmentStatus.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/persistence/StoredNow.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <limits>
#include <unicode/gregocal.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace orvell {

namespace {

using platform::Database;
using platform::UUID;
using Status = ServiceEnrichmentStatus;

// The placeholders are positional, track first and channel second. The pair is unique in the
// table, so LIMIT 1 never hides a second match.
constexpr std::string_view selectEntry =
    "SELECT * FROM service_enrichments WHERE track_id = ? AND channel_id = ? LIMIT 1";

// Runs inside the access the caller has already opened, which lets fetch use it in a read and
// markFailed in the same write that stores the changed entry. Gives an empty optional when the
// pair has no row.
std::optional<ServiceEnrichment> readEntry(Database& database, const UUID& trackID, ChannelType channel) {
    return fetchRecord<ServiceEnrichment>(database, selectEntry,
                                          platform::makeStatementArguments(trackID, channel));
}

// Only builds the value; the caller has to insert it. The result fields and the last attempt time
// are left unset, which is how an entry that was never tried looks.
ServiceEnrichment newEntry(const UUID& trackID, ChannelType channel) {
    // The clock is read once per field, creation first, so with a running clock updatedAt may lie
    // slightly after createdAt even on an untouched entry.
    const auto createdAt = storedNow();
    const auto updatedAt = storedNow();
    return ServiceEnrichment{
        .trackID = trackID,
        .channelID = channel,
        .status = Status::pending,
        .attempts = 0,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
    };
}

// Each joined row holds an entry's columns and then its track's, cut by the table's current width.
std::vector<EnrichmentWithTrack> fetchWithTracks(Database& database, std::string_view sql,
                                                 const platform::StatementArguments& arguments) {
    // The first scope takes as many columns as service_enrichments has now, and the open-ended
    // second one takes the rest: with 12 columns in the entry table, the track would begin at the
    // 13th. This holds only while the SQL selects se.* before t.*, and it keeps columns of the
    // same name in both tables apart.
    const std::vector<platform::ColumnScope> scopes{
        {"enrichment", database.columns(ServiceEnrichment::databaseTableName).size()},
        {"track", std::nullopt},
    };
    std::vector<EnrichmentWithTrack> entries;
    for (const auto& row : database.fetchAll(sql, arguments)) {
        const auto scoped = row.scoped(scopes);
        entries.emplace_back(ServiceEnrichment::decode(scoped.scope("enrichment")),
                             Track::decode(scoped.scope("track")));
    }
    return entries;
}

// The same time of day `days` calendar days earlier in the system time zone, so a day across a
// daylight-saving change still counts as one day.
platform::Date calendarDaysBefore(platform::Date date, int days) {
    // Negating the smallest int overflows, because its positive counterpart does not fit into an
    // int. It must therefore be refused before -days is evaluated below.
    if (days == std::numeric_limits<int>::min()) {
        throw std::out_of_range("No time lies " + std::to_string(days) + " days before now");
    }
    // ICU calls do nothing once the status holds a failure, so the one check after the last call
    // covers them all. A calendar built without a zone takes ICU's default time zone.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(status);
    // UDate counts milliseconds since 1970 as a double. Rounding down, not towards zero, moves
    // times before 1970 to the earlier millisecond as well.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date).time_since_epoch().count();
    calendar.setTime(static_cast<UDate>(milliseconds), status);
    // Adding to the date field keeps the wall clock time and lets the elapsed hours vary. At noon
    // on the day after clocks went forward overnight, one day back is noon again, only 23 hours
    // earlier, where subtracting 24 hours would give 11:00. A negative count leads into the
    // future.
    calendar.add(UCAL_DATE, -days, status);
    const UDate cutoff = calendar.getTime(status);
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // The limits of Date are compared as doubles in milliseconds, since converting a cutoff that
    // does not fit would overflow before it could be checked. 2147483647 days, for example, reach
    // back about 5.9 million years.
    const auto earliest = std::chrono::duration_cast<Milliseconds>(platform::Date::min().time_since_epoch());
    const auto latest = std::chrono::duration_cast<Milliseconds>(platform::Date::max().time_since_epoch());
    // Written as a negated conjunction so that a NaN, for which both comparisons are false, is
    // refused too.
    if (U_FAILURE(status) || !(cutoff > earliest.count() && cutoff < latest.count())) {
        throw std::out_of_range("No time lies " + std::to_string(days) + " days before now");
    }
    return platform::Date(std::chrono::milliseconds(std::llround(cutoff)));
}

// Reads the track and writes it back in the caller's access, so it has to run within a write for
// nothing to come between the check and the update. A false result covers two cases, an unknown
// track and one that already has a duration.
bool updateTrackDurationIfMissing(Database& database, const UUID& trackID, double seconds) {
    auto track = fetchRecord<Track>(database, "SELECT * FROM tracks WHERE id = ? LIMIT 1",
                                    platform::makeStatementArguments(trackID));
    // Tests whether a duration is present, not its value, so a stored 0.0 is kept.
    if (!track || track->duration) return false;
    track->duration = seconds;
    updateRecord(database, *track);
    return true;
}

// Reads the entry, counts the attempt and writes it back, which needs one surrounding write so
// that two failures cannot both start from the same count. With a limit of 3, attempts go from 0
// to 1 and 2 as pending, then to 3 as failed.
void markFailed(Database& database, const UUID& trackID, ChannelType channel, int attemptLimit) {
    auto entry = readEntry(database, trackID, channel);
    if (!entry) return;
    entry->attempts += 1;
    // Compares with at least, not equality, so an entry whose count is already past a lowered
    // limit fails too, and a limit of 1 or less fails at the first attempt. The former status
    // plays no part: a completed entry below the limit becomes pending again.
    entry->status = entry->attempts >= attemptLimit ? Status::failed : Status::pending;
    entry->lastAttemptAt = storedNow();
    entry->updatedAt = storedNow();
    updateRecord(database, *entry);
}

} // namespace

ServiceEnrichmentPersistence ServiceEnrichmentPersistence::live(platform::DatabaseQueue& queue) {
    // The closures copy this pointer. Capturing the local by reference would leave them dangling
    // as soon as live returns.
    auto* const db = &queue;
    return {
        .fetchForTrack =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    // Without an ORDER BY the order of the entries is not defined. A track with no
                    // entries gives an empty list.
                    return fetchRecords<ServiceEnrichment>(
                        database, "SELECT * FROM service_enrichments WHERE track_id = ?",
                        platform::makeStatementArguments(trackID));
                });
            },
        .fetch =
            [db](const UUID& trackID, ChannelType channel) {
                return db->read([&](Database& database) { return readEntry(database, trackID, channel); });
            },
        .createPending =
            [db](const UUID& trackID, ChannelType channel) {
                return db->write([&](Database& database) {
                    auto entry = newEntry(trackID, channel);
                    // A taken pair or an unknown track makes the insert throw, so the entry is
                    // returned only once it has been stored.
                    insertRecord(database, entry);
                    return entry;
                });
            },
        .createPendingBatch =
            [db](const UUID& trackID, const std::vector<ChannelType>& channels) {
                // All inserts share one write, so an exception from any of them leaves the lambda
                // and undoes the earlier ones. A channel listed twice fails this way, as its
                // second insert collides with its first.
                return db->write([&](Database& database) {
                    std::vector<ServiceEnrichment> entries;
                    for (const auto channel : channels) {
                        entries.push_back(newEntry(trackID, channel));
                        insertRecord(database, entries.back());
                    }
                    return entries;
                });
            },
        .markInProgress =
            [db](const UUID& trackID, ChannelType channel) {
                db->write([&](Database& database) {
                    // Matches on the pair alone, so an entry in any state is set to in progress,
                    // and a missing one simply matches no row. The attempts and the last attempt
                    // time are not written; the attempt is recorded when it ends.
                    database.execute(
                        "UPDATE service_enrichments SET status = ?, updated_at = ? "
                        "WHERE track_id = ? AND channel_id = ?",
                        platform::makeStatementArguments(Status::inProgress, storedNow(), trackID, channel));
                });
            },
        .markCompleted =
            [db](const UUID& trackID, ChannelType channel, const std::optional<std::string>& url,
                 const std::optional<std::string>& externalID, std::optional<int> releaseYear,
                 const std::optional<std::string>& albumTitle, const std::optional<std::string>& artworkURL) {
                db->write([&](Database& database) {
                    // Both times are read ahead of the call because C++ does not fix the order in
                    // which arguments are evaluated; this way the last attempt never lies after
                    // the update.
                    const auto lastAttemptAt = storedNow();
                    const auto updatedAt = storedNow();
                    // The arguments must follow the ten placeholders exactly. Several neighbours
                    // are optional strings, so swapping two of them would compile and store values
                    // in the wrong columns.
                    database.execute("UPDATE service_enrichments SET status = ?, url = ?, external_id = ?, "
                                     "release_year = ?, "
                                     "album_title = ?, artwork_url = ?, last_attempt_at = ?, updated_at = ? "
                                     "WHERE track_id = ? AND channel_id = ?",
                                     platform::makeStatementArguments(
                                         Status::completed, url, externalID, releaseYear, albumTitle,
                                         artworkURL, lastAttemptAt, updatedAt, trackID, channel));
                });
            },
        .markFailed =
            [db](const UUID& trackID, ChannelType channel, int attemptLimit) {
                db->write([&](Database& database) {
                    // The qualified name is needed: inside this static member function a plain
                    // markFailed would find the data member of that name first.
                    orvell::markFailed(database, trackID, channel, attemptLimit);
                });
            },
        .fetchPending =
            [db] {
                return db->read([](Database& database) {
                    // Sorting by creation time puts a retried entry back in its old place, ahead
                    // of newer ones. Reading claims nothing, so a second call returns the same
                    // entries until they are marked.
                    return fetchWithTracks(database,
                                           "SELECT se.*, t.*\n"
                                           "FROM service_enrichments se\n"
                                           "INNER JOIN tracks t ON t.id = se.track_id\n"
                                           "WHERE se.status = ?\n"
                                           "ORDER BY se.created_at ASC",
                                           platform::makeStatementArguments(Status::pending));
                });
            },
        .fetchPendingForChannel =
            [db](ChannelType channel) {
                return db->read([&](Database& database) {
                    return fetchWithTracks(database,
                                           "SELECT se.*, t.*\n"
                                           "FROM service_enrichments se\n"
                                           "INNER JOIN tracks t ON t.id = se.track_id\n"
                                           "WHERE se.status = ? AND se.channel_id = ?\n"
                                           "ORDER BY se.created_at ASC",
                                           platform::makeStatementArguments(Status::pending, channel));
                });
            },
        .allComplete =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    // Counts the entries still open, so failed ones are as final as completed
                    // ones, and a track without any entry also answers true.
                    return database.fetchScalar<std::int64_t>(
                               "SELECT COUNT(*) FROM service_enrichments WHERE track_id = ? AND status IN "
                               "(?, ?)",
                               platform::makeStatementArguments(trackID, Status::pending,
                                                                Status::inProgress)) == 0;
                });
            },
        .resetOrphanedInProgress =
            [db] {
                return db->write([](Database& database) {
                    // Matches on status alone and cannot tell an abandoned entry from one being
                    // worked on, so it belongs before the first job starts. updated_at is left as
                    // it was.
                    database.execute("UPDATE service_enrichments SET status = ? WHERE status = ?",
                                     platform::makeStatementArguments(Status::pending, Status::inProgress));
                    // The count belongs to the statement just executed and has to be read in the
                    // same write, before another change replaces it.
                    return std::int64_t{database.changesCount()};
                });
            },
        .fetchEntry =
            [db](const UUID& trackID, ChannelType channel) {
                // The return type is spelled out because the two returns, nullopt and a pair,
                // would not deduce to one type.
                return db->read([&](Database& database) -> std::optional<EnrichmentWithTrack> {
                    auto entries = fetchWithTracks(database,
                                                   "SELECT se.*, t.*\n"
                                                   "FROM service_enrichments se\n"
                                                   "INNER JOIN tracks t ON t.id = se.track_id\n"
                                                   "WHERE se.track_id = ? AND se.channel_id = ?",
                                                   platform::makeStatementArguments(trackID, channel));
                    // The inner join gives no row for a missing entry and none for an entry
                    // without its track, so both end up here.
                    if (entries.empty()) return std::nullopt;
                    return std::move(entries.front());
                });
            },
        .resetToPending =
            [db](const UUID& trackID, ChannelType channel) {
                db->write([&](Database& database) {
                    // With the count back at 0 the entry gets its full number of attempts again:
                    // under a limit of 3 it takes three more failures to fail. This applies to any
                    // state, completed included.
                    database.execute(
                        "UPDATE service_enrichments SET status = ?, attempts = ?, updated_at = ? "
                        "WHERE track_id = ? AND channel_id = ?",
                        platform::makeStatementArguments(Status::pending, 0, storedNow(), trackID, channel));
                });
            },
        .deleteOlderThan =
            [db](int days) {
                // Worked out before the write is opened, so a day count without a valid cutoff
                // throws with the database untouched. 0 gives the present moment and a negative
                // count a moment in the future.
                const auto cutoff = calendarDaysBefore(storedNow(), days);
                return db->write([&](Database& database) {
                    // The comparison is strict, so an entry created exactly at the cutoff stays.
                    database.execute("DELETE FROM service_enrichments WHERE created_at < ?",
                                     platform::makeStatementArguments(cutoff));
                    return std::int64_t{database.changesCount()};
                });
            },
        .trackExists =
            [db](const UUID& trackID) {
                return db->read([&](Database& database) {
                    // EXISTS yields exactly one row whether or not the track is there, so there is
                    // always a scalar to read.
                    return database.fetchScalar<bool>("SELECT EXISTS (SELECT 1 FROM tracks WHERE id = ?)",
                                                      platform::makeStatementArguments(trackID));
                });
            },
        .updateTrackDurationIfMissing =
            [db](const UUID& trackID, double seconds) {
                return db->write([&](Database& database) {
                    // Qualified for the same reason as markFailed above, to reach the function and
                    // not the member.
                    return orvell::updateTrackDurationIfMissing(database, trackID, seconds);
                });
            },
    };
}

// The dependency is looked up on each call. The returned value holds only the address of the
// queue, so the database has to stay alive as long as the value is used.
ServiceEnrichmentPersistence ServiceEnrichmentPersistenceKey::liveValue() {
    return ServiceEnrichmentPersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

// An operation given a fallback after its name reports the call and returns that value; one
// without a fallback throws, and that includes those returning void. The name strings are part of
// the contract, since the test compares them with the member names.
ServiceEnrichmentPersistence ServiceEnrichmentPersistenceKey::testValue() {
    using platform::unimplemented;
    using Entry = std::optional<EnrichmentWithTrack>;
    return {
        .fetchForTrack = unimplemented<std::vector<ServiceEnrichment>(const UUID&)>(
            "ServiceEnrichmentPersistence.fetchForTrack"),
        .fetch = unimplemented<std::optional<ServiceEnrichment>(const UUID&, ChannelType)>(
            "ServiceEnrichmentPersistence.fetch"),
        .createPending = unimplemented<ServiceEnrichment(const UUID&, ChannelType)>(
            "ServiceEnrichmentPersistence.createPending"),
        .createPendingBatch =
            unimplemented<std::vector<ServiceEnrichment>(const UUID&, const std::vector<ChannelType>&)>(
                "ServiceEnrichmentPersistence.createPendingBatch"),
        .markInProgress =
            unimplemented<void(const UUID&, ChannelType)>("ServiceEnrichmentPersistence.markInProgress"),
        .markCompleted = unimplemented<void(
            const UUID&, ChannelType, const std::optional<std::string>&, const std::optional<std::string>&,
            std::optional<int>, const std::optional<std::string>&, const std::optional<std::string>&)>(
            "ServiceEnrichmentPersistence.markCompleted"),
        .markFailed =
            unimplemented<void(const UUID&, ChannelType, int)>("ServiceEnrichmentPersistence.markFailed"),
        .fetchPending =
            unimplemented<std::vector<EnrichmentWithTrack>()>("ServiceEnrichmentPersistence.fetchPending"),
        .fetchPendingForChannel = unimplemented<std::vector<EnrichmentWithTrack>(ChannelType)>(
            "ServiceEnrichmentPersistence.fetchPendingForChannel"),
        .allComplete = unimplemented<bool(const UUID&)>("ServiceEnrichmentPersistence.allComplete", false),
        .resetOrphanedInProgress =
            unimplemented<std::int64_t()>("ServiceEnrichmentPersistence.resetOrphanedInProgress", 0),
        .fetchEntry =
            unimplemented<Entry(const UUID&, ChannelType)>("ServiceEnrichmentPersistence.fetchEntry"),
        .resetToPending =
            unimplemented<void(const UUID&, ChannelType)>("ServiceEnrichmentPersistence.resetToPending"),
        .deleteOlderThan =
            unimplemented<std::int64_t(int)>("ServiceEnrichmentPersistence.deleteOlderThan", 0),
        .trackExists = unimplemented<bool(const UUID&)>("ServiceEnrichmentPersistence.trackExists", false),
        .updateTrackDurationIfMissing = unimplemented<bool(const UUID&, double)>(
            "ServiceEnrichmentPersistence.updateTrackDurationIfMissing", false),
    };
}

} // namespace orvell
