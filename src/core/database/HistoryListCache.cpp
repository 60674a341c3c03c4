#include "core/database/HistoryListCache.h"

#include <algorithm>
#include <utility>

namespace orvell::detail {

HistoryListCache::HistoryListCache(platform::DatabaseQueue& queue)
    : observing_(queue.observeTables(
          {"listens", "tracks", "channel_publications"}, [this] { clear(); },
          platform::ObservationDelivery::immediate)) {}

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
    if (entries_.size() == capacity) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{query, range, built});
    return built;
}

void HistoryListCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace orvell::detail
