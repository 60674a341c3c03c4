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
