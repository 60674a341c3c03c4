/*
 * Folds imported rows into the local rows they duplicate, and hashes a whole row by mixing its
 * fields one by one into a running seed.
 */
#include "core/database/HistoryListenRow.h"

#include "core/database/HistoryShazamFolding.h"

namespace orvell {

std::vector<HistoryListenRow> collapseShazamDuplicates(std::vector<HistoryListenRow> rows) {
    // A set keeps one entry however many imports fold into the same row.
    detail::foldShazamDuplicates(rows, [](HistoryListenRow& local) {
        local.collapsedSources.insert(ListenSource::shazamLibraryImport);
    });
    return rows;
}

} // namespace orvell

namespace {

template <typename T>
void combine(std::size_t& seed, const T& value) {
    // The shifted seed makes order count, so swapping title and artist generally changes the hash.
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void combine(std::size_t& seed, const std::optional<T>& value) {
    // Mixing in presence first keeps a missing year apart from a year of 0.
    combine(seed, value.has_value());
    if (value) combine(seed, *value);
}

template <typename T>
void combine(std::size_t& seed, const std::set<T>& values) {
    combine(seed, values.size());
    // A set iterates in sorted order, so equal sets mix alike.
    for (const auto& value : values)
        combine(seed, value);
}

} // namespace

std::size_t
std::hash<orvell::HistoryListenRow>::operator()(const orvell::HistoryListenRow& row) const noexcept {
    // Mix in only what operator== compares, or equal rows could hash differently.
    std::size_t seed = 0;
    combine(seed, row.id);
    combine(seed, row.trackID);
    combine(seed, row.title);
    combine(seed, row.artist);
    combine(seed, row.album);
    combine(seed, row.year);
    combine(seed, row.artworkURL);
    combine(seed, row.heardAt.time_since_epoch().count());
    combine(seed, row.playCount);
    combine(seed, row.source);
    combine(seed, row.collapsedSources);
    combine(seed, row.duration);
    combine(seed, row.isLiked);
    combine(seed, row.scrobbledTo);
    return seed;
}
