#pragma once

#include <QLayout>
#include <QList>

namespace orvell {

// Places its children left to right at their size hints and wraps them into rows: a child that
// would end beyond the available width starts a new row unless it is the first of its row (a
// child wider than the width keeps a row of its own, unshrunk). Rows start at the leading edge and
// their children align at the top; a row is as tall as its tallest child.
class FlowLayout : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The size the children need within `width` (unlimited when negative).
    QSize sizeForWidth(int width) const;

private:
    // Places the children when `place`; returns the size they take.
    QSize arrange(const QRect& rect, bool limitWidth, bool place) const;

    int horizontalSpacing_;
    int verticalSpacing_;
    QList<QLayoutItem*> items_;
};

} // namespace orvell
