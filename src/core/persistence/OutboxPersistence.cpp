/*
 * Implements the outbox operations as lambdas over one database queue, which read or change
 * channel_outbox rows and move them between statuses. Entries are inserted as pending, read back
 * by fetchPending together with their listen and track, and claimed by markInFlight. From there
 * markCompleted, releasePending or recordFailure stores the outcome. Of the updates that name one
 * entry, the claim alone checks the current status; the others overwrite whatever is there, so a
 * worker must hold the claim before it records an outcome.
 */
#include "core/persistence/OutboxPersistence.h"

#include "core/database/OutboxStatus.h"
#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/persistence/StoredNow.h"
#include "platform/database/Database.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace orvell {

namespace {

using platform::Database;
using platform::makeStatementArguments;
using platform::UUID;

// The select list must keep this order, outbox, listen, track, because fetchPending cuts the row
// by position. The inner joins drop an entry whose listen or track row is gone, and entries with
// equal recognition times come in no fixed order.
constexpr std::string_view pendingSQL = "SELECT co.*, l.*, t.*\n"
                                        "FROM channel_outbox co\n"
                                        "INNER JOIN listens l ON l.id = co.listen_id\n"
                                        "INNER JOIN tracks t ON t.id = l.track_id\n"
                                        "WHERE co.channel_id = ?\n"
                                        "  AND co.status = ?\n"
                                        "  AND l.recognized_at <= ?\n"
                                        "ORDER BY l.recognized_at ASC";

// Runs pendingSQL for one instance and decodes every joined row into its three records. An
// exception from decoding ends the whole fetch, so the caller gets either the full list or none of
// it.
std::vector<OutboxWithListenAndTrack> fetchPending(Database& database, const ChannelInstanceID& instanceID,
                                                   platform::Date cutoff) {
    // The row is cut by the tables' current widths, so the scopes stay right whatever columns a
    // migration added.
    const std::vector<platform::ColumnScope> scopes{
        {"outbox", database.columns(ChannelOutbox::databaseTableName).size()},
        {"listen", database.columns(ListenEvent::databaseTableName).size()},
        {"track", database.columns(Track::databaseTableName).size()},
    };
    std::vector<OutboxWithListenAndTrack> entries;
    for (const auto& row :
         database.fetchAll(pendingSQL, makeStatementArguments(instanceID, OutboxStatus::pending, cutoff))) {
        // The joined tables share column names such as id, so each record is decoded from its own
        // scope and not from the whole row.
        const auto scoped = row.scoped(scopes);
        entries.push_back({.channelOutbox = ChannelOutbox::decode(scoped.scope("outbox")),
                           .listen = ListenEvent::decode(scoped.scope("listen")),
                           .track = Track::decode(scoped.scope("track"))});
    }
    return entries;
}

// The delay comes from a setting, so any double may arrive. Beyond about 126 years either way
// every listen is on the same side of the cutoff, so the delay is held there, where the clock can
// still subtract it and the stored text form still orders the cutoff; a NaN is refused.
platform::Date cutoffBefore(platform::Date now, double delaySeconds) {
    // Has to come before the clamp, which would let a NaN through because both of its comparisons
    // are false for one.
    if (std::isnan(delaySeconds)) throw std::invalid_argument("The publish delay is not a number");
    constexpr double longestDelay = 4e9;
    const std::chrono::duration<double> delay(std::clamp(delaySeconds, -longestDelay, longestDelay));
    // A delay of 300 puts the cutoff five minutes before now, and -60 puts it one minute after
    // now. A delay of 1e12 is first held at 4e9.
    return now - std::chrono::duration_cast<platform::Date::duration>(delay);
}

// Counts a failed attempt in the same transaction that reads the entry, so no concurrent change
// can lose it; the entry is then pending again or, when `stops`, failed for good.
void recordFailure(platform::DatabaseQueue& queue, const UUID& entryID, const std::string& errorMessage,
                   bool stops) {
    // Taken before the write starts, so the stored time is that of the call and not of a later
    // moment when the queue got round to it.
    const auto now = storedNow();
    queue.write([&](Database& database) {
        auto entry = fetchRecord<ChannelOutbox>(database, "SELECT * FROM channel_outbox WHERE id = ?",
                                                makeStatementArguments(entryID));
        // An entry deleted in the meantime is skipped quietly, in line with the rule that an
        // unknown identifier is no error.
        if (!entry) return;
        // No upper limit is applied here: whether the entry has had enough attempts is the
        // caller's decision, passed in as `stops`.
        entry->attempts += 1;
        entry->status = stops ? OutboxStatus::failed : OutboxStatus::pending;
        entry->errorMessage = errorMessage;
        entry->lastAttemptAt = now;
        updateRecord(database, *entry);
    });
}

// For statements whose number of changed rows does not matter to the caller; one that matches no
// row passes silently.
void writeStatement(platform::DatabaseQueue& queue, std::string_view sql,
                    const platform::StatementArguments& arguments) {
    queue.write([&](Database& database) { database.execute(sql, arguments); });
}

} // namespace

OutboxPersistence OutboxPersistence::live(platform::DatabaseQueue& queue) {
    // The lambdas copy this pointer, so copies of the returned value all work on the same queue
    // and none of them owns it.
    auto* db = &queue;
    return {
        .enqueueForInstances =
            [db](const UUID& listenID, const std::vector<ChannelInstanceID>& instanceIDs) {
                // Looked up on each call and not once in live(), so an identifier generator
                // overridden later still takes effect.
                const auto uuid = platform::dependency<platform::UUIDGeneratorKey>();
                // All instances share one transaction: if the second insert fails, the first entry
                // is rolled back too.
                db->write([&](Database& database) {
                    ChannelOutbox::insertPending(database, listenID, instanceIDs, uuid);
                });
            },
        .fetchPendingForInstance =
            [db](const ChannelInstanceID& instanceID, double publishDelaySeconds) {
                // Worked out before the read begins, so a delay that is refused throws without
                // touching the database.
                const auto cutoff = cutoffBefore(platform::dependency<platform::DateGeneratorKey>().now(),
                                                 publishDelaySeconds);
                return db->read(
                    [&](Database& database) { return fetchPending(database, instanceID, cutoff); });
            },
        .markInFlight =
            [db](const UUID& entryID) {
                const auto now = storedNow();
                return db->write([&](Database& database) {
                    // The status condition makes check and claim a single statement. If two
                    // connections try the same entry, the second finds it no longer pending and
                    // changes no row.
                    database.execute(
                        "UPDATE channel_outbox SET status = ?, last_attempt_at = ? WHERE id = ? AND status = "
                        "?",
                        makeStatementArguments(OutboxStatus::inFlight, now, entryID, OutboxStatus::pending));
                    // Must be read inside the same write, before another statement on this
                    // connection replaces the count. The identifier is unique, so the count is 0
                    // or 1.
                    return database.changesCount() > 0;
                });
            },
        .markCompleted =
            [db](const UUID& entryID) {
                writeStatement(*db, "UPDATE channel_outbox SET status = ? WHERE id = ?",
                               makeStatementArguments(OutboxStatus::completed, entryID));
            },
        .markForRetry =
            [db](const UUID& entryID, const std::string& errorMessage) {
                recordFailure(*db, entryID, errorMessage, false);
            },
        .markPermanentlyFailed =
            [db](const UUID& entryID, const std::string& errorMessage) {
                recordFailure(*db, entryID, errorMessage, true);
            },
        .releasePending =
            [db](const UUID& entryID) {
                // Clears the time that markInFlight wrote. The time of an earlier failure was
                // overwritten by that claim and does not come back, while attempts and message
                // stay.
                writeStatement(*db,
                               "UPDATE channel_outbox SET status = ?, last_attempt_at = NULL WHERE id = ?",
                               makeStatementArguments(OutboxStatus::pending, entryID));
            },
        .resetOrphanedInFlight =
            [db] {
                // Covers all channels and cannot tell a leftover from an entry being published
                // right now. Run it before workers start claiming; otherwise a live entry turns
                // pending and can be claimed and published a second time.
                return db->write([](Database& database) {
                    database.execute("UPDATE channel_outbox SET status = ? WHERE status = ?",
                                     makeStatementArguments(OutboxStatus::pending, OutboxStatus::inFlight));
                    return database.changesCount();
                });
            },
        .deleteForListen =
            [db](const UUID& listenID) {
                // Removes entries whatever their status, in flight included. An outcome recorded
                // for one afterwards matches no row and is ignored.
                writeStatement(*db, "DELETE FROM channel_outbox WHERE listen_id = ?",
                               makeStatementArguments(listenID));
            },
        .deleteForInstance =
            [db](const ChannelInstanceID& instanceID) {
                writeStatement(*db, "DELETE FROM channel_outbox WHERE channel_id = ?",
                               makeStatementArguments(instanceID));
            },
        .allEntriesTerminal =
            [db](const UUID& listenID) {
                return db->read([&](Database& database) {
                    // Counts the two open statuses, so any other status, including one added
                    // later, is taken as terminal.
                    return database.fetchScalar<std::int64_t>(
                               "SELECT COUNT(*) FROM channel_outbox WHERE listen_id = ? AND status IN (?, ?)",
                               makeStatementArguments(listenID, OutboxStatus::pending,
                                                      OutboxStatus::inFlight)) == 0;
                });
            },
    };
}

OutboxPersistence OutboxPersistenceKey::liveValue() {
    // The result keeps just a pointer to this queue, so the database behind the dependency must
    // stay alive while the operations are in use.
    return OutboxPersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

// The names given here are what each operation reports, and OutboxPersistenceTest.cpp looks for
// them in the failure text, so a renamed operation has to change in both places.
OutboxPersistence OutboxPersistenceKey::testValue() {
    using platform::unimplemented;
    return {
        .enqueueForInstances = unimplemented<void(const UUID&, const std::vector<ChannelInstanceID>&)>(
            "OutboxPersistence.enqueueForInstances"),
        .fetchPendingForInstance =
            unimplemented<std::vector<OutboxWithListenAndTrack>(const ChannelInstanceID&, double)>(
                "OutboxPersistence.fetchPendingForInstance"),
        .markInFlight = unimplemented<bool(const UUID&)>("OutboxPersistence.markInFlight"),
        .markCompleted = unimplemented<void(const UUID&)>("OutboxPersistence.markCompleted"),
        .markForRetry =
            unimplemented<void(const UUID&, const std::string&)>("OutboxPersistence.markForRetry"),
        .markPermanentlyFailed =
            unimplemented<void(const UUID&, const std::string&)>("OutboxPersistence.markPermanentlyFailed"),
        .releasePending = unimplemented<void(const UUID&)>("OutboxPersistence.releasePending"),
        .resetOrphanedInFlight = unimplemented<int()>("OutboxPersistence.resetOrphanedInFlight"),
        .deleteForListen = unimplemented<void(const UUID&)>("OutboxPersistence.deleteForListen"),
        .deleteForInstance =
            unimplemented<void(const ChannelInstanceID&)>("OutboxPersistence.deleteForInstance"),
        .allEntriesTerminal = unimplemented<bool(const UUID&)>("OutboxPersistence.allEntriesTerminal", false),
    };
}

} // namespace orvell
