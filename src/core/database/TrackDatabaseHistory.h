#pragma once

#include "core/database/HistoryChangeStream.h"
#include "core/database/HistoryListenRow.h"
#include "core/database/HistoryQuery.h"
#include "core/database/HistoryRowLookupResult.h"
#include "core/database/HistoryTotals.h"
#include "core/database/HistoryValueStream.h"
#include "core/database/TrackDatabase.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <vector>

// The reads behind the History window, each in one read access. The lists of every listen by time
// (searched or not) are read in windows over the time index, their folding and counts taken from
// what triggers keep per track; the plays sort reads one row per track; every other list is built
// whole and cut in memory, because the folding of Shazam duplicates and the filters span it.
// Database errors reach the caller unchanged.
namespace orvell {

// Rows page × pageSize up to (page + 1) × pageSize of the query's list, fewer at its end; empty
// for a page past the end, a negative page or a page size of 0 or less (without a read).
std::vector<HistoryListenRow> historyPage(TrackDatabase& database, const HistoryQuery& query,
                                          std::int64_t page, std::int64_t pageSize);

// Where the listen shows in the query's list: its own row, or else, for a listen that passes the
// query's filters, the first row of its song (plays sort) or of its track (any other sort), which
// is the local row an imported listen was folded into. nullopt when it shows nowhere.
std::optional<HistoryRowLookupResult> historyRowLookup(TrackDatabase& database, const HistoryQuery& query,
                                                       const platform::UUID& listenID);

// The row of one listen, without filters, grouping or folding; nullopt when the listen or its
// track is not stored.
std::optional<HistoryListenRow> historyRow(TrackDatabase& database, const platform::UUID& listenID);

// The `tracks` total when `distinctTracks`, else the `listens` total.
std::int64_t historyTotalCount(TrackDatabase& database, bool distinctTracks);

// The totals, again after every commit that changes them.
HistoryValueStream<HistoryTotals> observeHistoryTotals(TrackDatabase& database);

// The number of rows in the query's list (songs in the plays sort), again after every commit
// that changes it. The query is fixed for the stream's life.
HistoryValueStream<std::int64_t> observeHistoryFilteredCount(TrackDatabase& database, HistoryQuery query);

// An event after every commit that changes what the History list shows.
HistoryChangeStream observeHistoryRegion(TrackDatabase& database);

} // namespace orvell
