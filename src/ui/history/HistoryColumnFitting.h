#pragma once

#include <limits>
#include <vector>

namespace orvell {

// A table column's current width and the limits it may be fitted within, in pixels. A column
// whose minimum equals its maximum is fixed.
struct HistoryColumnWidth {
    int width = 0;
    int minimum = 0;
    int maximum = std::numeric_limits<int>::max();

    bool isFixed() const { return minimum == maximum; }
};

// The widths that fill `contentWidth`: fixed columns keep theirs; the others get their minimum
// plus a share of the room above all minimums in proportion to their current widths, up to their
// maximum, so a column the user widened keeps its larger share. With no room above the minimums
// every flexible column sits at its minimum and the columns are wider than the content.
std::vector<int> fittedHistoryColumnWidths(const std::vector<HistoryColumnWidth>& columns, int contentWidth);

} // namespace orvell
