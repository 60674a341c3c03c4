/*
 * Reads the listen history through two callables, one giving the months that have listens and one
 * loading the listens of a time range with their context. Both capture just a pointer to the
 * queue, so copies of the client use the same database.
 */
#include "core/channels/files/ExportListensClient.h"

#include "core/channels/files/ExportMonth.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ListenContext.h"
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/TrackDatabaseKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ExportListensClient ExportListensClient::live(platform::DatabaseQueue& queue) {
    return {
        .listenMonths =
            [db = &queue] {
                // The read returns bare timestamps, and the conversion to months runs after it has
                // finished. Months are worked out here and not in SQL because their limits depend
                // on the current time zone.
                return ExportMonth::monthStrings(db->read([](platform::Database& database) {
                    return database.fetchColumn<platform::Date>("SELECT recognized_at FROM listens");
                }));
            },
        .monthTracks =
            [db = &queue](platform::Date start, platform::Date end,
                          const std::optional<platform::UUID>& excludingID,
                          const ChannelInstanceID& instanceID) {
                // The listens are fetched and their contexts built within the same read, so both
                // steps see the same database access.
                return db->read([&](platform::Database& database) {
                    // A listen is held back only by a pending row of this very channel; one with
                    // no outbox row, or pending for another channel, is still returned. The upper
                    // bound is exclusive, so a listen at the exact start of the next month is not
                    // returned twice.
                    auto sql = "SELECT " + recordColumns<ListenEvent>() +
                               " FROM listens WHERE recognized_at >= ? AND recognized_at < ?"
                               " AND NOT EXISTS (SELECT 1 FROM channel_outbox WHERE"
                               " channel_outbox.listen_id = listens.id AND channel_outbox.channel_id = ?"
                               " AND channel_outbox.status = ?)";
                    // The values follow the order of the question marks: start, end, channel,
                    // status. Changing the SQL means changing this list as well.
                    platform::StatementArguments arguments{platform::toDatabaseValue(start),
                                                           platform::toDatabaseValue(end),
                                                           platform::toDatabaseValue(instanceID),
                                                           platform::toDatabaseValue(OutboxStatus::pending)};
                    // The condition has to be added before ORDER BY, and its value comes last to
                    // match its placeholder.
                    if (excludingID) {
                        sql += " AND id <> ?";
                        arguments.push_back(platform::toDatabaseValue(*excludingID));
                    }
                    sql += " ORDER BY recognized_at";
                    return buildTrackContexts(database, fetchRecords<ListenEvent>(database, sql, arguments));
                });
            },
    };
}

ExportListensClient ExportListensClientKey::liveValue() {
    return ExportListensClient::live(platform::dependency<TrackDatabaseKey>()->dbQueue());
}

ExportListensClient ExportListensClientKey::testValue() {
    return {
        .listenMonths = platform::unimplemented<std::vector<std::string>()>(
            "ExportListensClient.listenMonths", std::vector<std::string>{}),
        .monthTracks = platform::unimplemented<std::vector<TrackWithContext>(
            platform::Date, platform::Date, const std::optional<platform::UUID>&, const ChannelInstanceID&)>(
            "ExportListensClient.monthTracks", std::vector<TrackWithContext>{})};
}

} // namespace orvell
