#pragma once

#include "core/database/ListenSource.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// Folding Shazam-imported rows into the local recognitions they duplicate, for any row type with
// `trackID`, `heardAt`, `source` and `duration` (seconds, optional): the History rows and the
// lighter rows the history queries sort before they fill them in.
namespace orvell::detail {

inline constexpr double defaultFoldWindowSeconds = 60;

// Of the local rows of one track (indices into `rows`, in list order), the one that an imported
// listen of that track heard at `heardAt` folds into: the nearest within the local row's duration
// (60 seconds without one), the earlier in the list on a tie. A duration that is not a number
// matches nothing.
template <typename Row>
std::optional<std::size_t> foldTarget(const std::vector<Row>& rows,
                                      const std::vector<std::size_t>& localRowsOfTrack,
                                      platform::Date heardAt) {
    std::optional<std::size_t> nearest;
    platform::Date::duration nearestDistance{};
    for (const auto candidate : localRowsOfTrack) {
        const auto candidateTime = rows[candidate].heardAt;
        const auto distance = candidateTime > heardAt ? candidateTime - heardAt : heardAt - candidateTime;
        const std::chrono::duration<double> seconds = distance;
        if (!(seconds.count() <= rows[candidate].duration.value_or(defaultFoldWindowSeconds))) continue;
        if (!nearest || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Leaves out every imported row that folds into a local row, keeping the order of the rest, and
// calls `gainImport` with each local row that an imported row folded into (once per import) and
// `foldAway` with each imported row before it is left out. Rows that are not a mix of both sources
// stay as they are.
template <typename Row, typename GainImport, typename FoldAway>
void foldShazamDuplicates(std::vector<Row>& rows, GainImport gainImport, FoldAway foldAway) {
    // Only tracks with an imported row can fold, and imports are the few: the local rows of the
    // other tracks are not grouped.
    std::unordered_map<platform::UUID, std::vector<std::size_t>> localRowsByTrack;
    for (const auto& row : rows) {
        if (row.source == ListenSource::shazamLibraryImport) localRowsByTrack.try_emplace(row.trackID);
    }
    if (localRowsByTrack.empty()) return;
    bool hasLocalRow = false;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].source != ListenSource::localRecognition) continue;
        if (const auto group = localRowsByTrack.find(rows[index].trackID); group != localRowsByTrack.end()) {
            group->second.push_back(index);
            hasLocalRow = true;
        }
    }
    if (!hasLocalRow) return;

    std::vector<bool> folded(rows.size(), false);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].source != ListenSource::shazamLibraryImport) continue;
        const auto locals = localRowsByTrack.find(rows[index].trackID);
        if (locals == localRowsByTrack.end() || locals->second.empty()) continue;
        if (const auto target = foldTarget(rows, locals->second, rows[index].heardAt)) {
            folded[index] = true;
            gainImport(rows[*target]);
            foldAway(rows[index]);
        }
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (folded[index]) continue;
        if (kept != index) rows[kept] = std::move(rows[index]);
        ++kept;
    }
    rows.resize(kept);
}

template <typename Row, typename GainImport>
void foldShazamDuplicates(std::vector<Row>& rows, GainImport gainImport) {
    foldShazamDuplicates(rows, gainImport, [](const Row&) {});
}

} // namespace orvell::detail
