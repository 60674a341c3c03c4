#include "core/database/HistoryList.h"
#include "core/database/HistoryListCache.h"
#include "core/database/TrackDatabaseHistory.h"

#include <utility>

namespace orvell {

namespace {

using platform::Database;

// The songs are counted from the kept play counts and the tracks' folded texts that the History
// lists keep, instead of folding every track at every count.
HistoryTotals historyTotals(detail::HistoryListCache& lists, Database& database) {
    return {.listens = database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens"),
            .tracks = lists.songsWithListens(database)};
}

} // namespace

std::int64_t historyTotalCount(TrackDatabase& database, bool distinctTracks) {
    const auto totals =
        database.dbQueue().read([&](Database& db) { return historyTotals(database.historyLists(), db); });
    return distinctTracks ? totals.tracks : totals.listens;
}

HistoryValueStream<HistoryTotals> observeHistoryTotals(TrackDatabase& database) {
    // Named for the same reason as the filtered count's below.
    return {database.dbQueue(), platform::ValueObservation<HistoryTotals>::tracking(
                                    {"listens", "tracks"}, [&lists = database.historyLists()](Database& db) {
                                        return historyTotals(lists, db);
                                    })};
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
