/*
 * Checks row breaking, placement and total size of the flow layout with boxes of fixed size hints.
 * Most sizes are asked through sizeForWidth, and one test also applies a geometry and reads the
 * positions back.
 */
#include "ui/channelpanes/FlowLayout.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace orvell {
namespace {

class FixedBox : public QWidget {
public:
    FixedBox(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

class FlowLayoutTest : public ::testing::Test {
protected:
    std::vector<QWidget*> fill(const std::vector<QSize>& sizes) {
        std::vector<QWidget*> boxes;
        for (const auto size : sizes) {
            boxes.push_back(new FixedBox(size, &host));
            layout->addWidget(boxes.back());
        }
        return boxes;
    }

    plintha::QtTestApplication application;
    QWidget host;
    // Constructed with the host as parent, the layout is installed on it and deleted along with
    // it.
    FlowLayout* layout = new FlowLayout(6, 6, &host);
};

TEST_F(FlowLayoutTest, WrapsWhenAChildWouldEndBeyondTheWidth) {
    const auto boxes = fill({{50, 20}, {50, 30}, {50, 20}});
    // The first two boxes end at 50 + 6 + 50 = 106. The third would end at 112 + 50 = 162, beyond
    // 160, and wraps.
    EXPECT_EQ(layout->sizeForWidth(160), QSize(106, 30 + 6 + 20));
    layout->setGeometry(QRect(0, 0, 160, 100));
    EXPECT_EQ(boxes[1]->geometry().topLeft(), QPoint(56, 0));
    // The second row starts below the tallest child of the first.
    EXPECT_EQ(boxes[2]->geometry().topLeft(), QPoint(0, 36));
}

TEST_F(FlowLayoutTest, AChildEndingExactlyAtTheWidthStaysInItsRow) {
    fill({{50, 20}, {50, 20}});
    // The second box ends at exactly 106, and wrapping requires going beyond the width.
    EXPECT_EQ(layout->sizeForWidth(106), QSize(106, 20));
}

TEST_F(FlowLayoutTest, OpenWidthOneRowAndOversizedChildrenKeepTheirWidth) {
    fill({{50, 20}, {300, 20}, {50, 20}});
    EXPECT_EQ(layout->sizeForWidth(-1), QSize(50 + 6 + 300 + 6 + 50, 20));
    // The wide box starts a row and keeps its 300. The last box cannot follow it, which gives
    // three rows and two gaps.
    EXPECT_EQ(layout->sizeForWidth(100), QSize(300, 20 * 3 + 12));
}

TEST_F(FlowLayoutTest, NoChildrenTakeNoRoom) {
    EXPECT_EQ(layout->sizeForWidth(100), QSize(0, 0));
}

} // namespace
} // namespace orvell
