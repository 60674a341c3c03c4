#include "core/database/HistoryList.h"
#include "core/database/HistoryListCache.h"
#include "core/database/TrackDatabaseHistory.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace orvell {

namespace {

using platform::Database;

HistoryTotals historyTotals(Database& database) {
    std::unordered_set<detail::DedupKey, detail::DedupKeyHash> songs;
    for (const auto& row :
         database.fetchAll("SELECT DISTINCT t.title, t.artist\n"
                           "FROM tracks t\n"
                           "WHERE EXISTS (SELECT 1 FROM listens l WHERE l.track_id = t.id)")) {
        songs.insert(detail::DedupKey::folding(row.get<std::optional<std::string>>(0).value_or(""),
                                               row.get<std::optional<std::string>>(1).value_or("")));
    }
    return {.listens = database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens"),
            .tracks = static_cast<std::int64_t>(songs.size())};
}

} // namespace

std::int64_t historyTotalCount(TrackDatabase& database, bool distinctTracks) {
    const auto totals = database.dbQueue().read([](Database& db) { return historyTotals(db); });
    return distinctTracks ? totals.tracks : totals.listens;
}

HistoryValueStream<HistoryTotals> observeHistoryTotals(TrackDatabase& database) {
    return {database.dbQueue(), platform::ValueObservation<HistoryTotals>::trackingReadTables(historyTotals)};
}

HistoryValueStream<std::int64_t> observeHistoryFilteredCount(TrackDatabase& database, HistoryQuery query) {
    // The tables the list is built from, named: a list served from the cache reads none of them,
    // so tracking what the count reads would stop the observation.
    return {database.dbQueue(), platform::ValueObservation<std::int64_t>::tracking(
                                    {"listens", "tracks", "channel_publications"},
                                    [&lists = database.historyLists(), query = std::move(query)](
                                        Database& db) { return lists.count(db, query); })};
}

HistoryChangeStream observeHistoryRegion(TrackDatabase& database) {
    return HistoryChangeStream(database.dbQueue());
}

} // namespace orvell
