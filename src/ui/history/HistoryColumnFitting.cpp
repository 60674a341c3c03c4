/*
 * Divides a content width among table columns: fixed ones keep their width, flexible ones get
 * their minimum plus a share of the remaining room in proportion to their current width, up to
 * their maximum.
 */
#include "ui/history/HistoryColumnFitting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvell {

std::vector<int> fittedHistoryColumnWidths(const std::vector<HistoryColumnWidth>& columns, int contentWidth) {
    std::int64_t fixedWidths = 0;
    std::int64_t flexibleMinimums = 0;
    std::int64_t flexibleWidths = 0;
    for (const auto& column : columns) {
        if (column.isFixed()) {
            fixedWidths += column.width;
        } else {
            flexibleMinimums += column.minimum;
            flexibleWidths += column.width;
        }
    }
    const auto room = static_cast<std::int64_t>(contentWidth) - fixedWidths - flexibleMinimums;
    // Without room the flexible columns stay at their minimum, even if the total then exceeds the
    // content width.
    const bool grows = flexibleWidths > 0 && room > 0;
    std::vector<int> widths;
    widths.reserve(columns.size());
    std::int64_t shared = 0;
    for (const auto& column : columns) {
        if (column.isFixed()) {
            widths.push_back(column.width);
            continue;
        }
        if (!grows) {
            widths.push_back(column.minimum);
            continue;
        }
        // Multiplied in 64 bits before dividing, which rounds down: room 100 over three equal
        // columns gives 33 each.
        const auto share = room * column.width / flexibleWidths;
        shared += share;
        widths.push_back(static_cast<int>(std::min<std::int64_t>(column.minimum + share, column.maximum)));
    }
    // Whole pixels leave a little of the room unshared; the last column that can take it does.
    auto left = grows ? room - shared : 0;
    // In that example the 1 pixel left goes to the last flexible column still below its maximum.
    for (auto index = columns.size(); index-- > 0 && left > 0;) {
        if (columns[index].isFixed()) continue;
        const auto taken = std::min<std::int64_t>(left, columns[index].maximum - widths[index]);
        widths[index] += static_cast<int>(taken);
        left -= taken;
    }
    return widths;
}

} // namespace orvell
