/*
 * Marks mouse and key events with their source while Qt handles them, and keeps the columns fitted
 * to the viewport. The selection signal fires inside the base class handler, so whoever reads
 * inputSource() from that signal sees pointer or keyboard; outside such a handler it reads
 * programmatic. Widths change by two paths that must not disturb each other: fitColumns() lays out
 * the whole row of columns when the visible width changes, and keepMinimum() corrects a single
 * column dragged too narrow.
 */
#include "ui/history/HistoryTableView.h"

#include <QHeaderView>

namespace orvell {

namespace {

// Sets the source for the duration of one event.
class SourceScope {
public:
    SourceScope(HistoryFeature::SelectionSource& target, HistoryFeature::SelectionSource source)
        : target_(target) {
        target_ = source;
    }
    // Goes back to programmatic, not to the value found before, so scopes must not nest: the end
    // of an inner one would end the outer one's mark too.
    ~SourceScope() { target_ = HistoryFeature::SelectionSource::programmatic; }
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

private:
    HistoryFeature::SelectionSource& target_;
};

} // namespace

HistoryTableView::HistoryTableView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setSortingEnabled(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepMinimum(column, width); });
}

void HistoryTableView::setColumnWidths(std::vector<HistoryColumnWidth> columns) {
    columns_ = std::move(columns);
    auto* header = horizontalHeader();
    // Qt's default minimum depends on the style and may be wider than a narrow fixed column. The
    // real limits come from columns_.
    header->setMinimumSectionSize(1);
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        header->setSectionResizeMode(column, columns_[column].isFixed() ? QHeaderView::Fixed
                                                                        : QHeaderView::Interactive);
        header->resizeSection(column, columns_[column].width);
    }
    // Without this, fitColumns() would return early when the viewport is as wide as at the last
    // fit, and the new widths would stay unfitted.
    lastFittedWidth_.reset();
    fitColumns();
}

void HistoryTableView::scrollToRow(int row, int column) {
    updateGeometries();
    scrollTo(model()->index(row, column));
}

void HistoryTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void HistoryTableView::fitColumns() {
    const int visible = viewport()->width();
    // A resize that changes the height alone stops here, which leaves the widths the user dragged
    // untouched.
    if (columns_.empty() || visible <= 0 || lastFittedWidth_ == visible) return;
    lastFittedWidth_ = visible;
    auto* header = horizontalHeader();
    // Takes over the widths the header has now, so the fit starts from what the user set and not
    // from the first widths.
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column)
        columns_[column].width = header->sectionSize(column);
    const auto widths = fittedHistoryColumnWidths(columns_, visible);
    // resizeSection() emits sectionResized at once; the flag stops keepMinimum() from answering in
    // the middle of the fit.
    isFitting_ = true;
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        if (header->sectionSize(column) != widths[column]) header->resizeSection(column, widths[column]);
    }
    isFitting_ = false;
}

void HistoryTableView::keepMinimum(int column, int width) {
    if (isFitting_ || column < 0 || column >= static_cast<int>(columns_.size())) return;
    // This resize calls the method again, but then width equals the minimum and it ends: with a
    // minimum of 100, a drag to 70 gives 100, and 100 < 100 is false.
    if (width < columns_[column].minimum) horizontalHeader()->resizeSection(column, columns_[column].minimum);
}

void HistoryTableView::mousePressEvent(QMouseEvent* event) {
    const SourceScope scope(source_, HistoryFeature::SelectionSource::pointer);
    QTableView::mousePressEvent(event);
}

void HistoryTableView::mouseReleaseEvent(QMouseEvent* event) {
    const SourceScope scope(source_, HistoryFeature::SelectionSource::pointer);
    QTableView::mouseReleaseEvent(event);
}

void HistoryTableView::keyPressEvent(QKeyEvent* event) {
    const SourceScope scope(source_, HistoryFeature::SelectionSource::keyboard);
    QTableView::keyPressEvent(event);
}

} // namespace orvell
