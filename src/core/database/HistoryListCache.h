#pragma once

#include "core/database/HistoryList.h"
#include "core/database/HistoryQuery.h"
#include "core/database/HistoryTimeWindow.h"
#include "platform/database/Database.h"
#include "platform/database/DatabaseCancellable.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/database/TransactionObserver.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvell::detail {

// The History lists of the last few queries, so that paging, lookups and counts of one query build
// its list once instead of at every read. A commit that only adds listens (and tracks) adds them
// to the lists of the heardAt sort; any other change of the listens, the tracks or the
// publications drops the lists. Queries whose lists read in windows (readsInWindows) or by text
// (readsByText) build no list for their pages: the cache keeps where their windows were read, to read the
// next one from there. It also keeps every track's folded texts and duration (dropped when tracks change
// other than by inserts) and its counts (read again after the listens or tracks change). The cache must be
// made before any other observer of the queue: observers are told in the order they were added, and a value
// observation that reads the list after a commit must not find the list from before it.
class HistoryListCache {
public:
    static constexpr std::size_t capacity = 4;
    // How many of the most recently used lists follow a commit that adds listens.
    static constexpr std::size_t followedCapacity = 2;

    explicit HistoryListCache(platform::DatabaseQueue& queue);

    // The query's list; call it inside an access of the queue, with its database. A search is cut
    // from the cached list of the same query without search text when there is one, so that
    // typing does not read every listen again.
    std::shared_ptr<const HistoryList> list(platform::Database& database, const HistoryQuery& query);

    // Rows offset up to offset + count of the query's list, fewer at its end.
    std::vector<ListedRow> rows(platform::Database& database, const HistoryQuery& query, std::int64_t offset,
                                std::int64_t count);
    // The number of rows of the query's list.
    std::int64_t count(platform::Database& database, const HistoryQuery& query);
    // Where the listen shows in a query that reads in windows or by text (see historyRowLookup).
    std::optional<HistoryRowLookupResult> lookup(platform::Database& database, const HistoryQuery& query,
                                                 const platform::UUID& listenID);
    // The number of distinct songs with at least one listen.
    std::int64_t songsWithListens(platform::Database& database);

private:
    struct Entry {
        HistoryQuery query;
        // The time window as it was reckoned when the list was built: a list of "today" is
        // another list tomorrow.
        std::optional<DateRange> range;
        std::shared_ptr<const HistoryList> list;
    };
    // Where the windows of a query that reads in windows were read: rows by their offset.
    struct Windows {
        HistoryQuery query;
        WindowAnchors anchors;
    };
    struct TextLayout {
        HistoryQuery query;
        TextListLayout layout;
    };
    struct Matching {
        std::string search;
        std::shared_ptr<const MatchingTracks> tracks;
    };
    class Observer;

    // The tracks in the order of the query's text sort (readsByText).
    const TrackGroups& textOrder(platform::Database& database, HistorySortColumn column);
    // The layout of the list of a query that reads by text, and the tracks it is searched to.
    TextListLayout& textLayout(platform::Database& database, const HistoryQuery& query,
                               const MatchingTracks* matching);
    // The tracks a query that reads in windows is searched to, null without a search.
    std::shared_ptr<const MatchingTracks> matching(platform::Database& database, const HistoryQuery& query);
    Windows& windows(const HistoryQuery& query);
    const SearchedTracks& searchedTracks(platform::Database& database);
    // The same with their counts in step with the file.
    const SearchedTracks& countedTracks(platform::Database& database);

    void databaseDidCommit(platform::Database& database, const platform::DatabaseChanges& changes);
    // Brings the lists in step with a commit, or drops them; may throw the errors of its reads.
    void follow(platform::Database& database, const platform::DatabaseChanges& changes);
    // Brings the searched texts of the tracks in step with a commit that changed tracks.
    void followTracks(platform::Database& database, const platform::DatabaseChanges& changes);
    // Follows a commit that added `rowids` to the listens; false when the lists cannot follow it.
    bool addListens(platform::Database& database, const std::vector<std::int64_t>& rowids);

    std::mutex mutex_;
    // Most recently used first.
    std::vector<Entry> entries_;
    // The listens stored when the entries were last in step with the file; a commit that adds
    // listens must add exactly its inserts to it, or rows went without the update hook seeing them.
    std::optional<std::int64_t> listenCount_;
    // Most recently used first, at most `capacity` of each.
    std::vector<Windows> windows_;
    std::vector<TextLayout> textLayouts_;
    std::vector<Matching> matching_;
    std::optional<SearchedTracks> searchedTracks_;
    // By sort column, while the tracks stay as they are.
    std::map<HistorySortColumn, TrackGroups> textOrders_;
    bool countsStale_ = true;
    // Last, so that the observation stops before the entries go.
    platform::DatabaseCancellable observing_;
};

} // namespace orvell::detail
