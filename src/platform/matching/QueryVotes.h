#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// The votes of a query that grows between lookups, kept in rising order: a lookup sorts only the
// votes of what was added since the one before and merges them in, instead of counting and sorting
// the whole query again each time.
class QueryVotes {
public:
    // The first entry of a query of `querySize` entries that has not voted yet; a query shorter than
    // the one counted is a new query, whose votes start afresh.
    std::size_t resumeAt(std::size_t querySize);
    // Adds the votes of the query's entries up to `counted`, in any order, all at most `largest`;
    // `fresh` is used up.
    void add(std::vector<std::uint32_t>& fresh, std::uint32_t largest, std::size_t counted);
    void clear();

    std::span<const std::uint32_t> sorted() const { return sorted_; }

private:
    std::vector<std::uint32_t> sorted_;
    std::vector<std::uint32_t> merged_;
    std::vector<std::uint32_t> scratch_;
    std::size_t counted_ = 0;
};

} // namespace platform
