#pragma once

#include "core/features/history/HistoryFeature.h"
#include "ui/history/HistoryColumnFitting.h"

#include <QTableView>

#include <optional>
#include <vector>

namespace orvell {

// The History table. It tells a selection made with the mouse from one made with the keys, so the
// feature can settle keyboard runs before it loads the inspector. Its columns fill the visible
// width (see fittedHistoryColumnWidths) each time that width changes; in between, the user's own
// widths stay, never below a column's minimum.
class HistoryTableView : public QTableView {
public:
    explicit HistoryTableView(QWidget* parent = nullptr);

    // The columns' first widths and their limits, in column order; the model must be set.
    void setColumnWidths(std::vector<HistoryColumnWidth> columns);

    // Scrolls the row into view. Also right after the model was reset: the scroll range, which
    // the view otherwise brings up to date only at its next layout, is updated first, so that the
    // scroll is not cut short to the range of the old row count.
    void scrollToRow(int row, int column);

    // What caused the selection change being reported now.
    HistoryFeature::SelectionSource inputSource() const { return source_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();
    void keepMinimum(int column, int width);

    std::vector<HistoryColumnWidth> columns_;
    std::optional<int> lastFittedWidth_;
    bool isFitting_ = false;
    HistoryFeature::SelectionSource source_ = HistoryFeature::SelectionSource::programmatic;
};

} // namespace orvell
