#include "platform/matching/QueryVotes.h"

#include "platform/matching/RadixSort.h"

#include <algorithm>

namespace platform {

void QueryVotes::add(std::vector<std::uint32_t>& fresh, std::uint32_t largest, std::size_t counted) {
    counted_ = counted;
    // Each lookup and each weighing of a hit counts the query, mostly with nothing added since.
    if (fresh.empty()) return;
    radixSort(fresh, scratch_, largest);
    if (sorted_.empty()) {
        sorted_.swap(fresh);
        return;
    }
    merged_.resize(sorted_.size() + fresh.size());
    std::merge(sorted_.begin(), sorted_.end(), fresh.begin(), fresh.end(), merged_.begin());
    sorted_.swap(merged_);
}

std::size_t QueryVotes::resumeAt(std::size_t querySize) {
    if (querySize < counted_) clear();
    return counted_;
}

void QueryVotes::clear() {
    sorted_.clear();
    counted_ = 0;
}

} // namespace platform
