/*
 * Reads and writes the channel_instances table behind a value made of closures. Each closure holds
 * the queue's address and runs its statements in one read or write access, so a failure inside a
 * write undoes the whole of it. The query for enabled instances is a free function, shared with
 * other readers of the table. The key supplies the value over the application's database, or one
 * for tests whose operations report their use.
 */
#include "core/persistence/ChannelInstancePersistence.h"

#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <cstddef>

namespace orvell {

namespace {
using platform::Database;
using platform::makeStatementArguments;
} // namespace

// Takes the database rather than the queue, so it can run inside an access the caller has already
// opened; the enrichment types client hands it straight to read.
std::vector<ChannelInstance> fetchEnabledChannelInstances(Database& database) {
    return fetchRecords<ChannelInstance>(
        database, "SELECT * FROM channel_instances WHERE is_enabled = ? ORDER BY sort_order ASC",
        makeStatementArguments(true));
}

ChannelInstancePersistence ChannelInstancePersistence::live(platform::DatabaseQueue& queue) {
    // The closures copy this pointer and outlive the call, so they must not capture the parameter
    // by reference.
    auto* db = &queue;
    return {
        .fetchAll =
            [db] {
                return db->read([](Database& database) {
                    return fetchRecords<ChannelInstance>(
                        database, "SELECT * FROM channel_instances ORDER BY sort_order ASC");
                });
            },
        .fetchEnabled =
            [db] {
                return db->read([](Database& database) { return fetchEnabledChannelInstances(database); });
            },
        .fetch =
            [db](const ChannelInstanceID& instanceID) {
                // Capturing the identifier by reference is fine here, because read returns the
                // result and so has run the block before the argument goes away.
                return db->read([&](Database& database) {
                    return fetchRecord<ChannelInstance>(
                        database, "SELECT * FROM channel_instances WHERE instance_id = ?",
                        makeStatementArguments(instanceID));
                });
            },
        .insert =
            [db](const ChannelInstance& instance) {
                db->write([&](Database& database) { insertRecord(database, instance); });
            },
        .update =
            [db](const ChannelInstance& instance) {
                db->write([&](Database& database) { updateRecord(database, instance); });
            },
        .remove =
            [db](const ChannelInstanceID& instanceID) {
                // A delete that matches no row is not an error, so removing an instance twice is
                // harmless.
                db->write([&](Database& database) {
                    database.execute("DELETE FROM channel_instances WHERE instance_id = ?",
                                     makeStatementArguments(instanceID));
                });
            },
        .updateSortOrder =
            [db](const std::vector<ChannelInstanceID>& instanceIDs) {
                // One transaction for the whole list, so a failing update also undoes those before
                // it. For files, spotify, lastfm with spotify not stored, files gets 0, the update
                // for position 1 matches no row, and lastfm gets 2. An identifier named twice ends
                // with its later position, and an empty list runs no statement.
                db->write([&](Database& database) {
                    for (std::size_t position = 0; position < instanceIDs.size(); ++position) {
                        database.execute("UPDATE channel_instances SET sort_order = ? WHERE instance_id = ?",
                                         makeStatementArguments(static_cast<std::int64_t>(position),
                                                                instanceIDs[position]));
                    }
                });
            },
    };
}

// Only the queue's address is kept, so the database behind the key must live as long as the value
// is used.
ChannelInstancePersistence ChannelInstancePersistenceKey::liveValue() {
    return ChannelInstancePersistence::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

ChannelInstancePersistence ChannelInstancePersistenceKey::testValue() {
    using platform::unimplemented;
    // No fallback answers are given, unlike the enrichment client's empty list, so a call cannot
    // go on with made-up data.
    return {
        .fetchAll = unimplemented<std::vector<ChannelInstance>()>("ChannelInstancePersistence.fetchAll"),
        .fetchEnabled =
            unimplemented<std::vector<ChannelInstance>()>("ChannelInstancePersistence.fetchEnabled"),
        .fetch = unimplemented<std::optional<ChannelInstance>(const ChannelInstanceID&)>(
            "ChannelInstancePersistence.fetch"),
        .insert = unimplemented<void(const ChannelInstance&)>("ChannelInstancePersistence.insert"),
        .update = unimplemented<void(const ChannelInstance&)>("ChannelInstancePersistence.update"),
        .remove = unimplemented<void(const ChannelInstanceID&)>("ChannelInstancePersistence.delete"),
        .updateSortOrder = unimplemented<void(const std::vector<ChannelInstanceID>&)>(
            "ChannelInstancePersistence.updateSortOrder"),
    };
}

} // namespace orvell
