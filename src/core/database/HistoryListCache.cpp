#include "core/database/HistoryListCache.h"

#include "platform/database/ObservationScheduler.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>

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
    HistoryListCache& cache_;
};

HistoryListCache::HistoryListCache(platform::DatabaseQueue& queue)
    : observing_(queue.addTransactionObserver(
          std::make_shared<Observer>(*this),
          std::make_shared<platform::detail::ObservationScheduler>(platform::ObservationDelivery::immediate),
          [](platform::Database&) {})) {}

std::shared_ptr<const HistoryList> HistoryListCache::list(platform::Database& database,
                                                          const HistoryQuery& query) {
    const auto range = queryDateRange(query);
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(
        entries_, [&](const Entry& entry) { return entry.range == range && entry.query == query; });
    if (found != entries_.end()) {
        std::rotate(entries_.begin(), found, found + 1);
        return entries_.front().list;
    }
    auto unsearchedQuery = query;
    unsearchedQuery.searchText.clear();
    const auto unsearched = std::ranges::find_if(
        entries_, [&](const Entry& entry) { return entry.range == range && entry.query == unsearchedQuery; });
    std::optional<HistoryList> searched;
    if (unsearched != entries_.end()) searched = searchedWithin(database, *unsearched->list, query);
    auto built = std::make_shared<const HistoryList>(searched ? std::move(*searched)
                                                              : historyList(database, query, range));
    if (!listenCount_) listenCount_ = storedListenCount(database);
    if (entries_.size() == capacity) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{query, range, built});
    return built;
}

void HistoryListCache::databaseDidCommit(platform::Database& database,
                                         const platform::DatabaseChanges& changes) {
    static const std::set<std::string> listed{"listens", "tracks", "channel_publications"};
    if (!changes.touches(listed)) return;
    std::lock_guard lock(mutex_);
    try {
        follow(database, changes);
    } catch (const std::exception&) {
        // The writer's commit stands; the next read builds its list afresh and meets the error
        // itself.
        entries_.clear();
        listenCount_.reset();
    }
}

void HistoryListCache::follow(platform::Database& database, const platform::DatabaseChanges& changes) {
    const auto onlyInserted = [&](const std::string& table) {
        return !changes.tables.contains(table) || changes.insertedRows.contains(table);
    };
    const auto listens = changes.insertedRows.find("listens");
    const bool followable = !changes.allTables && !changes.tables.contains("channel_publications") &&
                            onlyInserted("tracks") && onlyInserted("listens");
    if (entries_.empty() || !followable ||
        (listens != changes.insertedRows.end() && !addListens(database, listens->second))) {
        entries_.clear();
        listenCount_.reset();
    }
}

bool HistoryListCache::addListens(platform::Database& database, const std::vector<std::int64_t>& rowids) {
    if (!listenCount_) return false;
    const auto count = storedListenCount(database);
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
        if (auto list = withListens(database, *entry.list, entry.query, entry.range, listenIDs)) {
            followed.push_back(
                {std::move(entry.query), entry.range, std::make_shared<const HistoryList>(std::move(*list))});
        }
    }
    entries_ = std::move(followed);
    listenCount_ = count;
    return true;
}

} // namespace orvell::detail
