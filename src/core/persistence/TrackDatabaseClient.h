#pragma once

#include "core/database/HistoryListenRow.h"
#include "core/database/HistoryQuery.h"
#include "core/database/HistoryRowLookupResult.h"
#include "core/database/HistoryTotals.h"
#include "core/database/TrackDatabase.h"
#include "core/persistence/AsyncStream.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace orvell {

// The History window's way into the history database. Every operation forwards to the history
// reads of the database; the reads throw its errors unchanged, the streams never fail (an
// observation error just ends them). Callable from any thread; each stream has its own
// observation and lives until it ends or is dropped.
struct TrackDatabaseClient {
    // Tracks when `distinctTracks`, else listens.
    std::function<std::int64_t(bool distinctTracks)> historyTotalCount;
    std::function<AsyncStream<HistoryTotals>()> observeHistoryTotals;
    // Page from 0; empty for a page size of 0 or less or a negative page.
    std::function<std::vector<HistoryListenRow>(const HistoryQuery& query, std::int64_t page,
                                                std::int64_t pageSize)>
        historyPage;
    std::function<std::optional<HistoryRowLookupResult>(const HistoryQuery& query,
                                                        const platform::UUID& listenID)>
        historyRowLookup;
    std::function<std::optional<HistoryListenRow>(const platform::UUID& listenID)> historyRow;
    std::function<AsyncStream<std::int64_t>(const HistoryQuery& query)> observeHistoryFilteredCount;
    // A value after every commit that changes what the History list shows.
    std::function<AsyncStream<std::monostate>()> observeHistoryRegion;

    // Over `database`, which must outlive the value and its streams.
    static TrackDatabaseClient live(TrackDatabase& database);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "trackDatabaseClient.<operation>" and answers 0, nothing, the empty list or an ended stream.
struct TrackDatabaseClientKey {
    using Value = TrackDatabaseClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
