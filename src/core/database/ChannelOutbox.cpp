/*
 * Converts queued publications to and from database rows, and queues a listen by inserting one
 * pending entry for each given instance.
 */
#include "core/database/ChannelOutbox.h"

#include "core/database/Record.h"

namespace orvell {

platform::StatementArguments ChannelOutbox::databaseValues() const {
    // The values carry no names and follow the order of Columns, so a new column needs the same
    // position in both.
    return platform::makeStatementArguments(id, listenID, channelID, status, attempts, lastAttemptAt,
                                            errorMessage);
}

ChannelOutbox ChannelOutbox::decode(const platform::Row& row) {
    using enum Columns;
    // Inside the calls, names such as id mean the columns, not the fields.
    return ChannelOutbox{
        .id = decodeColumn<platform::UUID>(row, id),
        .listenID = decodeColumn<platform::UUID>(row, listenID),
        .channelID = decodeColumn<ChannelInstanceID>(row, channelID),
        .status = decodeColumn<OutboxStatus>(row, status),
        .attempts = decodeColumn<int>(row, attempts),
        .lastAttemptAt = decodeColumn<std::optional<platform::Date>>(row, lastAttemptAt),
        .errorMessage = decodeColumn<std::optional<std::string>>(row, errorMessage),
    };
}

void ChannelOutbox::insertPending(platform::Database& database, const platform::UUID& listenID,
                                  const std::vector<ChannelInstanceID>& instanceIDs,
                                  const platform::UUIDGenerator& uuid) {
    // An empty list inserts nothing. If an insert throws, earlier entries are already written, and
    // only the caller's rollback removes them.
    for (const auto& instanceID : instanceIDs) {
        insertRecord(database, ChannelOutbox{.id = uuid.generate(),
                                             .listenID = listenID,
                                             .channelID = instanceID,
                                             .status = OutboxStatus::pending});
    }
}

} // namespace orvell
