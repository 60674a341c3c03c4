#pragma once

#include <cstdint>

namespace orvell {

// The overall numbers of the history, whatever the History window filters.
struct HistoryTotals {
    std::int64_t listens = 0;
    // Distinct songs with at least one listen; tracks whose titles and artists fold alike count once.
    std::int64_t tracks = 0;

    friend bool operator==(const HistoryTotals&, const HistoryTotals&) = default;
};

} // namespace orvell
