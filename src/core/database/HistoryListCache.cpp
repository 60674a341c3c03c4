/*
 * Answers page, count and lookup reads of the History list from state kept between reads, and
 * adjusts or drops that state after each commit. A read takes one of three paths: text sorts go
 * through a layout of track groups, time sorts of every listen read windows from known anchors,
 * and other queries use a list built whole. Track texts and their counts feed these paths and are
 * loaded on first use. The reads and the commit handler lock mutex_, while the helpers that hand
 * out references to kept state rely on their caller holding it.
 */
#include "core/database/HistoryListCache.h"

#include "platform/database/ObservationScheduler.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvell::detail {

namespace {

std::int64_t storedListenCount(platform::Database& database) {
    return database.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
}

} // namespace

class HistoryListCache::Observer final : public platform::detail::TransactionObserver {
public:
    explicit Observer(HistoryListCache& cache) : cache_(cache) {}

    void databaseDidCommit(platform::Database& database, const platform::DatabaseChanges& changes) override {
        cache_.databaseDidCommit(database, changes);
    }

private:
    // A plain reference: the cache must stay at its address for as long as the observation runs.
    HistoryListCache& cache_;
};

HistoryListCache::HistoryListCache(platform::DatabaseQueue& queue)
    : observing_(queue.addTransactionObserver(
          std::make_shared<Observer>(*this),
          std::make_shared<platform::detail::ObservationScheduler>(platform::ObservationDelivery::immediate),
          [](platform::Database&) {})) {}

std::shared_ptr<const HistoryList> HistoryListCache::list(platform::Database& database,
                                                          const HistoryQuery& query) {
    // Worked out at every call and compared with the entry's, because a window around the current
    // date covers other days tomorrow; a list kept for the old range then no longer matches.
    const auto range = queryDateRange(query);
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(
        entries_, [&](const Entry& entry) { return entry.range == range && entry.query == query; });
    if (found != entries_.end()) {
        // Keeps the entries in order of last use: with A, B, C kept, reading C gives C, A, B. The
        // entry at the back is therefore the one to drop when the cache is full.
        std::rotate(entries_.begin(), found, found + 1);
        return entries_.front().list;
    }
    auto unsearchedQuery = query;
    unsearchedQuery.searchText.clear();
    const auto unsearched = std::ranges::find_if(
        entries_, [&](const Entry& entry) { return entry.range == range && entry.query == unsearchedQuery; });
    // Stays empty when the unsearched list is not kept or cannot be cut for this query; the list
    // is then built from the database.
    std::optional<HistoryList> searched;
    if (unsearched != entries_.end()) searched = searchedWithin(database, *unsearched->list, query);
    auto built = std::make_shared<const HistoryList>(
        searched ? std::move(*searched)
                 : historyList(database, query, range, ListBuild::fast, &searchedTracks(database)));
    // The count goes with the kept lists as a whole. Commits update or reset it, so a later list
    // finds it still right.
    if (!listenCount_) listenCount_ = storedListenCount(database);
    if (entries_.size() == capacity) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{query, range, built});
    return built;
}

// Returns at most `count` rows, fewer at the end of the list. Each path has its own locking:
// list() takes mutex_ itself, so the whole-list branch calls it without holding the lock.
std::vector<ListedRow> HistoryListCache::rows(platform::Database& database, const HistoryQuery& query,
                                              std::int64_t offset, std::int64_t count) {
    if (readsByText(query)) {
        std::lock_guard lock(mutex_);
        const auto tracks = matching(database, query);
        auto& layout = textLayout(database, query, tracks.get());
        return readTextWindow(database, countedTracks(database), textOrder(database, query.sort.column),
                              tracks ? &tracks->tracks : nullptr, layout, offset, count);
    }
    if (!readsInWindows(query)) {
        const auto built = list(database, query);
        const auto& rows = built->rows;
        if (std::cmp_greater_equal(offset, rows.size())) return {};
        // With 120 rows, offset 100 and count 50, the end is 120 and 20 rows are returned.
        const auto end = std::min<std::int64_t>(static_cast<std::int64_t>(rows.size()), offset + count);
        return {rows.begin() + offset, rows.begin() + end};
    }
    std::lock_guard lock(mutex_);
    const auto tracks = matching(database, query);
    auto& anchors = windows(query).anchors;
    std::int64_t anchorOffset = 0;
    std::optional<WindowAnchor> anchor;
    // Finds the last anchor at or before the offset. With anchors at 0, 1000 and 2000 and offset
    // 1500, upper_bound gives 2000 and the step back gives 1000. Without such an anchor the read
    // starts at the top.
    if (auto nearest = anchors.upper_bound(offset); nearest != anchors.begin()) {
        --nearest;
        anchorOffset = nearest->first;
        anchor = nearest->second;
    }
    auto window = readWindow(database, query, searchedTracks(database), tracks ? &tracks->tracks : nullptr,
                             anchorOffset, anchor, offset, count);
    // Remembers both ends of the window, so that reading this page again or scrolling on to the
    // next one starts right at its first row.
    if (window.first) anchors.insert_or_assign(offset, *window.first);
    if (window.next)
        anchors.insert_or_assign(offset + static_cast<std::int64_t>(window.rows.size()), *window.next);
    return std::move(window.rows);
}

std::int64_t HistoryListCache::count(platform::Database& database, const HistoryQuery& query) {
    // A text sort shows the rows of the time sort of the same listens.
    if (!readsInWindows(query) && !readsByText(query))
        return static_cast<std::int64_t>(list(database, query)->rows.size());
    std::lock_guard lock(mutex_);
    // Both kinds of list hold every listen of the tracks they show, so the rows are summed from
    // the tracks' counts without reading the list.
    if (const auto tracks = matching(database, query)) return tracks->shown;
    std::int64_t shown = 0;
    for (const auto& [id, track] : countedTracks(database))
        shown += track.shown;
    return shown;
}

// Returns null when the trimmed search is empty, which callers pass on as no filter. Entries are
// keyed by the trimmed text alone, so queries with different sorts share them.
std::shared_ptr<const MatchingTracks> HistoryListCache::matching(platform::Database& database,
                                                                 const HistoryQuery& query) {
    const auto search = std::string(plintha::trimmed(query.searchText));
    if (search.empty()) return nullptr;
    const auto found = std::ranges::find(matching_, search, &Matching::search);
    if (found != matching_.end()) {
        std::rotate(matching_.begin(), found, found + 1);
        return matching_.front().tracks;
    }
    // Needs the counted tracks, because the result also carries the number of rows that the
    // matches show.
    auto tracks = std::make_shared<const MatchingTracks>(tracksMatching(countedTracks(database), search));
    if (matching_.size() == capacity) matching_.pop_back();
    matching_.insert(matching_.begin(), Matching{search, tracks});
    return tracks;
}

// Has no path for lists built whole: the query must be one that reads by text or in windows. The
// anchors are passed by reference, so those added during one lookup shorten later lookups and page
// reads.
std::optional<HistoryRowLookupResult> HistoryListCache::lookup(platform::Database& database,
                                                               const HistoryQuery& query,
                                                               const platform::UUID& listenID) {
    std::lock_guard lock(mutex_);
    const auto tracks = matching(database, query);
    if (readsByText(query)) {
        auto& layout = textLayout(database, query, tracks.get());
        return textLookup(database, countedTracks(database), textOrder(database, query.sort.column),
                          tracks ? &tracks->tracks : nullptr, layout, listenID);
    }
    return windowedLookup(database, query, searchedTracks(database), tracks ? &tracks->tracks : nullptr,
                          windows(query).anchors, listenID);
}

std::int64_t HistoryListCache::songsWithListens(platform::Database& database) {
    std::lock_guard lock(mutex_);
    // Qualified, because the bare name would find this member function instead of the free one.
    return detail::songsWithListens(countedTracks(database));
}

const SearchedTracks& HistoryListCache::searchedTracks(platform::Database& database) {
    if (!searchedTracks_) {
        searchedTracks_ = searchedTrackTexts(database);
        // Freshly read texts come without counts, so countedTracks() has to fill them in before
        // they are used.
        countsStale_ = true;
    }
    return *searchedTracks_;
}

const SearchedTracks& HistoryListCache::countedTracks(platform::Database& database) {
    // Comes before the test, since loading the texts is itself what can mark the counts stale.
    searchedTracks(database);
    if (countsStale_) {
        keepCounts(database, *searchedTracks_);
        countsStale_ = false;
    }
    return *searchedTracks_;
}

// The order depends on the column and the tracks' texts, not on the query, so searches and both
// sort directions share it. New listens leave it valid; a change to tracks clears it.
const TrackGroups& HistoryListCache::textOrder(platform::Database& database, HistorySortColumn column) {
    auto found = textOrders_.find(column);
    if (found == textOrders_.end())
        found = textOrders_.emplace(column, tracksInTextOrder(database, column)).first;
    return found->second;
}

// The layout is returned for writing because reads record in it the group orders they worked out.
// The reference points into the vector and holds only until the next call reorders or replaces its
// entries.
TextListLayout& HistoryListCache::textLayout(platform::Database& database, const HistoryQuery& query,
                                             const MatchingTracks* matching) {
    const auto found = std::ranges::find(textLayouts_, query, &TextLayout::query);
    if (found != textLayouts_.end()) {
        std::rotate(textLayouts_.begin(), found, found + 1);
    } else {
        if (textLayouts_.size() == capacity) textLayouts_.pop_back();
        textLayouts_.insert(textLayouts_.begin(),
                            TextLayout{query, textListLayout(query, countedTracks(database),
                                                             textOrder(database, query.sort.column),
                                                             matching ? &matching->tracks : nullptr)});
    }
    return textLayouts_.front().layout;
}

// Anchors are kept per query, since the same offset names different rows under another search or
// sort.
HistoryListCache::Windows& HistoryListCache::windows(const HistoryQuery& query) {
    const auto found = std::ranges::find(windows_, query, &Windows::query);
    if (found != windows_.end()) {
        std::rotate(windows_.begin(), found, found + 1);
    } else {
        if (windows_.size() == capacity) windows_.pop_back();
        windows_.insert(windows_.begin(), Windows{query, {}});
    }
    return windows_.front();
}

void HistoryListCache::databaseDidCommit(platform::Database& database,
                                         const platform::DatabaseChanges& changes) {
    static const std::set<std::string> listed{"listens", "tracks", "channel_publications"};
    static const std::set<std::string> windowed{"listens", "tracks"};
    static const std::set<std::string> searched{"tracks"};
    // Checked before locking, so commits to other tables do not wait for a read in progress.
    if (!changes.touches(listed)) return;
    std::lock_guard lock(mutex_);
    try {
        // A new or removed listen shifts the offsets behind it, so anchors and layouts cannot be
        // kept. A commit that touches only publications leaves them in place and affects just the
        // whole lists.
        if (changes.touches(windowed)) {
            // The counts of the searches change with the listens.
            windows_.clear();
            textLayouts_.clear();
            matching_.clear();
            countsStale_ = true;
        }
        if (changes.touches(searched)) followTracks(database, changes);
        follow(database, changes);
    } catch (const std::exception&) {
        // The writer's commit stands; the next read builds its list afresh and meets the error
        // itself.
        entries_.clear();
        listenCount_.reset();
        windows_.clear();
        textLayouts_.clear();
        matching_.clear();
        searchedTracks_.reset();
        textOrders_.clear();
    }
}

// Inserted tracks are added to the kept texts. After any other change to tracks the texts are
// dropped, and the next read loads them all again.
void HistoryListCache::followTracks(platform::Database& database, const platform::DatabaseChanges& changes) {
    matching_.clear();
    textOrders_.clear();
    const auto inserted = changes.insertedRows.find("tracks");
    if (!searchedTracks_ || changes.allTables || inserted == changes.insertedRows.end()) {
        searchedTracks_.reset();
        return;
    }
    // merge() leaves tracks that are already kept as they are, which suits rows that are new.
    searchedTracks_->merge(searchedTrackTexts(database, inserted->second));
    countsStale_ = true;
}

void HistoryListCache::follow(platform::Database& database, const platform::DatabaseChanges& changes) {
    // True for an untouched table, or for one whose inserted rows the commit lists.
    const auto onlyInserted = [&](const std::string& table) {
        return !changes.tables.contains(table) || changes.insertedRows.contains(table);
    };
    const auto listens = changes.insertedRows.find("listens");
    const bool followable = !changes.allTables && !changes.tables.contains("channel_publications") &&
                            onlyInserted("tracks") && onlyInserted("listens");
    // A commit that inserts tracks but no listens passes all the tests and keeps the lists
    // unchanged. When no lists are kept the count is reset as well, because nothing would keep it
    // current until the next list is built.
    if (entries_.empty() || !followable ||
        (listens != changes.insertedRows.end() && !addListens(database, listens->second))) {
        entries_.clear();
        listenCount_.reset();
    }
}

// Carries the kept lists over to the new listens; false tells follow() to drop them all.
bool HistoryListCache::addListens(platform::Database& database, const std::vector<std::int64_t>& rowids) {
    if (!listenCount_) return false;
    const auto count = storedListenCount(database);
    // Checks that the inserted rows explain the whole difference: with 100 listens counted before
    // and 2 rowids, the table must now hold 102. Any other total means the lists missed a change.
    if (count != *listenCount_ + static_cast<std::int64_t>(rowids.size())) return false;
    std::vector<platform::UUID> listenIDs;
    for (const auto rowid : rowids) {
        if (const auto id = database.fetchScalar<std::optional<platform::UUID>>(
                "SELECT id FROM listens WHERE rowid = ?", platform::makeStatementArguments(rowid)))
            listenIDs.push_back(*id);
    }
    std::vector<Entry> followed;
    for (auto& entry : entries_) {
        // Following costs a copy of the list at every commit; the lists read last are those an
        // open window reads next, the rest are built again if they are asked for.
        if (followed.size() == followedCapacity) break;
        // A list that cannot follow is left out and does not use up a place in followedCapacity.
        // Queries are moved out of entries_ along the way, so after an exception the old entries
        // are unusable; databaseDidCommit() clears them.
        if (auto list = withListens(database, *entry.list, entry.query, entry.range, listenIDs)) {
            followed.push_back(
                {std::move(entry.query), entry.range, std::make_shared<const HistoryList>(std::move(*list))});
        }
    }
    entries_ = std::move(followed);
    // Set together with the lists, so that the next commit is checked against the total they now
    // reflect.
    listenCount_ = count;
    return true;
}

} // namespace orvell::detail
