/*
 * Computes a wrapping row layout in one routine that serves both measuring and placing. The size
 * queries run arrange without moving anything, while setGeometry runs it with placing turned on,
 * so both follow the same wrapping rule. The item list is the sole state besides the two spacings,
 * and no result is cached.
 */
#include "ui/channelpanes/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace orvell {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    // arrange uses the whole rectangle and does not read the margins, so they are set to zero
    // here.
    setContentsMargins(0, 0, 0, 0);
}

// Frees the layout items, which the layout owns; the widgets belong to their parent widget. takeAt
// returns null once the list is empty, and that ends the loop.
FlowLayout::~FlowLayout() {
    while (auto* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return sizeForWidth(width).height();
}

QSize FlowLayout::sizeHint() const {
    return sizeForWidth(-1);
}

// The narrowest width that holds the widest child, with the height the rows need at that width.
QSize FlowLayout::minimumSize() const {
    int width = 0;
    for (const auto* item : items_)
        width = std::max(width, item->sizeHint().width());
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true, true);
}

// A negative width means no limit. It is clamped to 0 for the rectangle, and limitWidth carries
// the distinction.
QSize FlowLayout::sizeForWidth(int width) const {
    return arrange(QRect(0, 0, std::max(width, 0), 0), width >= 0, false);
}

QSize FlowLayout::arrange(const QRect& rect, bool limitWidth, bool place) const {
    const int available = limitWidth ? rect.width() : std::numeric_limits<int>::max();
    int x = 0;
    int y = rect.y();
    int rowHeight = 0;
    int rowWidth = 0;
    int widest = 0;
    bool rowHasChild = false;
    bool anyRow = false;
    for (auto* item : items_) {
        // Items such as hidden widgets are skipped entirely, so they leave no doubled spacing.
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // With spacing 6 and width 100, a second child of width 50 starts at 56 and would end at
        // 106, so it wraps.
        if (rowHasChild && x + size.width() > available) {
            y += rowHeight + verticalSpacing_;
            widest = std::max(widest, rowWidth);
            x = 0;
            rowHeight = 0;
            rowHasChild = false;
        }
        if (place) item->setGeometry(QRect(QPoint(rect.x() + x, y), size));
        // Taken before the spacing is added, so the spacing after a row's last child does not
        // count.
        rowWidth = x + size.width();
        x += size.width() + horizontalSpacing_;
        rowHeight = std::max(rowHeight, size.height());
        rowHasChild = true;
        anyRow = true;
    }
    widest = std::max(widest, rowWidth);
    if (!anyRow) return {0, 0};
    return {widest, y + rowHeight - rect.y()};
}

} // namespace orvell
