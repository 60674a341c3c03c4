/*
 * Keeps the record of which listen was published to which channel instance, at most one row for
 * each pair. Storing builds a fresh record, writes it in one transaction and then announces the
 * listen on the event bus from the main queue; the other writes announce nothing. Reads go through
 * one shared lookup by pair. As with the instances, the closures hold only the queue's address, so
 * the queue must outlive them.
 */
#include "core/persistence/ChannelPublicationPersistence.h"

#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/events/AppEvents.h"
#include "core/persistence/StoredNow.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/database/Database.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/events/EventBus.h"

namespace orvell {

namespace {

using platform::Database;
using platform::makeStatementArguments;
using platform::UUID;

// Gives nullopt when the listen has no publication to the instance. Both fetch and fetchExternalID
// use it, so they agree on which row counts.
std::optional<ChannelPublication> fetchPublication(platform::DatabaseQueue& queue, const UUID& listenID,
                                                   const ChannelInstanceID& instanceID) {
    return queue.read([&](Database& database) {
        return fetchRecord<ChannelPublication>(
            database, "SELECT * FROM channel_publications WHERE listen_id = ? AND channel_id = ? LIMIT 1",
            makeStatementArguments(listenID, instanceID));
    });
}

// Publishing a pair again does not update the old row but replaces it: the new one has its own
// identifier and time, and an external identifier or metadata passed as nullopt clears what was
// there before.
void storePublication(platform::DatabaseQueue& queue, const UUID& listenID,
                      const ChannelInstanceID& instanceID, const std::optional<std::string>& externalID,
                      const std::optional<std::string>& externalMetadata) {
    // The record is complete before the write begins, so the transaction holds only the statement.
    // The identifier comes from the dependency, so tests can control it.
    const ChannelPublication publication{
        .id = platform::dependency<platform::UUIDGeneratorKey>().generate(),
        .listenID = listenID,
        .channelID = instanceID,
        .publishedAt = storedNow(),
        .externalID = externalID,
        .externalMetadata = externalMetadata,
    };
    // The six placeholders must match, in number and order, the names from recordColumns and the
    // values from databaseValues; a column added to the record needs another placeholder here.
    queue.write([&](Database& database) {
        // The pair is unique, so an earlier publication of the listen to the instance gives way.
        database.execute("INSERT OR REPLACE INTO channel_publications (" +
                             recordColumns<ChannelPublication>() + ") VALUES (?, ?, ?, ?, ?, ?)",
                         publication.databaseValues());
    });
    // Posted only after the write has returned, so a handler can already read the row, and a write
    // that throws announces nothing. The listen's identifier is copied because the block can run
    // after this function has returned.
    platform::MainQueue::shared().post(
        [listenID] { platform::EventBus::shared().post(AppEvents::channelPublicationStored(), listenID); });
}

} // namespace

ChannelPublicationPersistence ChannelPublicationPersistence::live(platform::DatabaseQueue& queue) {
    auto* db = &queue;
    return {
        .store =
            [db](const UUID& listenID, const ChannelInstanceID& instanceID,
                 const std::optional<std::string>& externalID,
                 const std::optional<std::string>& externalMetadata) {
                storePublication(*db, listenID, instanceID, externalID, externalMetadata);
            },
        .updateExternalID =
            [db](const UUID& listenID, const ChannelInstanceID& instanceID, const std::string& externalID) {
                // Changes only the external identifier and keeps the row's own identifier, time
                // and metadata, unlike store. For a pair with no publication it matches no row:
                // nothing is inserted and no error is thrown.
                db->write([&](Database& database) {
                    database.execute("UPDATE channel_publications SET external_id = ? WHERE listen_id = ? "
                                     "AND channel_id = ?",
                                     makeStatementArguments(externalID, listenID, instanceID));
                });
            },
        .fetch =
            [db](const UUID& listenID, const ChannelInstanceID& instanceID) {
                return fetchPublication(*db, listenID, instanceID);
            },
        .fetchExternalID = [db](const UUID& listenID,
                                const ChannelInstanceID& instanceID) -> std::optional<std::string> {
            // Nullopt has two meanings here: no publication, or a publication without an external
            // identifier. A caller that must tell them apart needs fetch.
            const auto publication = fetchPublication(*db, listenID, instanceID);
            return publication ? publication->externalID : std::nullopt;
        },
        .remove =
            [db](const UUID& listenID, const ChannelInstanceID& instanceID) {
                // Removing a pair that has no publication is not an error.
                db->write([&](Database& database) {
                    database.execute(
                        "DELETE FROM channel_publications WHERE listen_id = ? AND channel_id = ?",
                        makeStatementArguments(listenID, instanceID));
                });
            },
        .deleteAllForInstance =
            [db](const ChannelInstanceID& instanceID) {
                // Removing an instance through ChannelInstancePersistence leaves its publications
                // in place, so a caller that wants them gone has to run this as well, in a
                // transaction of its own.
                db->write([&](Database& database) {
                    database.execute("DELETE FROM channel_publications WHERE channel_id = ?",
                                     makeStatementArguments(instanceID));
                });
            },
    };
}

// Looks up the database when the value is made, not at each call, so a database set for the key
// later does not reach a value that already exists.
ChannelPublicationPersistence ChannelPublicationPersistenceKey::liveValue() {
    return ChannelPublicationPersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

ChannelPublicationPersistence ChannelPublicationPersistenceKey::testValue() {
    using platform::unimplemented;
    using Pair = void(const UUID&, const ChannelInstanceID&);
    // Each operation reports its own name, and remove reports as delete, so a test that expects
    // the report must look for that word.
    return {
        .store =
            unimplemented<void(const UUID&, const ChannelInstanceID&, const std::optional<std::string>&,
                               const std::optional<std::string>&)>("ChannelPublicationPersistence.store"),
        .updateExternalID = unimplemented<void(const UUID&, const ChannelInstanceID&, const std::string&)>(
            "ChannelPublicationPersistence.updateExternalID"),
        .fetch = unimplemented<std::optional<ChannelPublication>(const UUID&, const ChannelInstanceID&)>(
            "ChannelPublicationPersistence.fetch"),
        .fetchExternalID = unimplemented<std::optional<std::string>(const UUID&, const ChannelInstanceID&)>(
            "ChannelPublicationPersistence.fetchExternalID"),
        .remove = unimplemented<Pair>("ChannelPublicationPersistence.delete"),
        .deleteAllForInstance = unimplemented<void(const ChannelInstanceID&)>(
            "ChannelPublicationPersistence.deleteAllForInstance"),
    };
}

} // namespace orvell
