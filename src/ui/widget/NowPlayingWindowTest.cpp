/*
 * Drives a real, shown window with simulated keys and mouse events and checks what comes out: the
 * URLs passed to the opener, the sizes reported, the window's place and its pixels. The fixture
 * records openings and choices in two vectors that start empty for each test. Each test begins
 * with the small, empty widget and sets a track where it needs one.
 */
#include "ui/widget/NowPlayingWindow.h"

#include "ui/shared/testing/QtTestApplication.h"
#include "ui/widget/testing/WidgetFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

class NowPlayingWindowTest : public ::testing::Test {
protected:
    // Declared first so that it exists before the window and is destroyed after it: Qt widgets
    // need an application object.
    plintha::QtTestApplication application;
    std::vector<std::string> opened;
    std::vector<WidgetFamily> chosen;
    std::unique_ptr<NowPlayingWindow> window;

    void SetUp() override {
        window = std::make_unique<NowPlayingWindow>(WidgetFamily::small, [this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        window->onFamilyChosen = [this](WidgetFamily family) { chosen.push_back(family); };
        window->show();
        // Keyboard and pointer input need a window that is on screen, so a failure to appear ends
        // the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->setFocus();
    }

    NowPlayingEntry track() { return trackEntry(std::chrono::system_clock::now(), 3, false); }
};

TEST_F(NowPlayingWindowTest, ShowsTheTrackItIsGiven) {
    const auto empty = window->grab().toImage();
    window->setEntry(track());
    const auto withTrack = window->grab().toImage();
    EXPECT_EQ(window->size(), QSize(170, 170));
    EXPECT_NE(empty, withTrack);
    EXPECT_EQ(window->accessibleName(), "Everything In Its Right Place \u2014 Radiohead");
}

TEST_F(NowPlayingWindowTest, TheSizeIsChosenFromTheKeyboardInTheContextMenu) {
    QTest::keyClick(window.get(), Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, Qt::Key_Down);
    // The first Down lands on Small and the second on Medium, in the order the menu adds them.
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Medium");
    QTest::keyClick(menu, Qt::Key_Return);

    EXPECT_EQ(window->family(), WidgetFamily::medium);
    EXPECT_EQ(window->size(), QSize(364, 170));
    EXPECT_EQ(chosen, std::vector{WidgetFamily::medium});

    // Shift+F10 opens the same menu, which now has the medium size ticked.
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    // Fetched anew, because the first menu deletes itself when closed and the old pointer may
    // dangle.
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().at(1)->isChecked());
    QTest::keyClick(menu, Qt::Key_Escape);
}

TEST_F(NowPlayingWindowTest, AClickOrEnterOpensTheTrackInTheApplication) {
    QTest::mouseClick(window.get(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty()) << "the empty widget opens nothing";

    window->setEntry(track());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 60));
    QTest::keyClick(window.get(), Qt::Key_Return);
    const std::string url = "orvell://widget/open?trackID=E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // One URL from the click and one from Return, in that order.
    EXPECT_EQ(opened, (std::vector<std::string>{url, url}));
}

TEST_F(NowPlayingWindowTest, DraggingMovesTheWidgetWithoutOpeningIt) {
    window->setEntry(track());
    std::vector<QPoint> moves;
    window->onMoved = [&](QPoint place) { moves.push_back(place); };
    const auto before = window->pos();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(50, 50));
    // The step of (40, 30) has a Manhattan length of 70, well past Qt's usual start distance of
    // 10, so it counts as a drag.
    QTest::mouseMove(window.get(), QPoint(90, 80));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(90, 80));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(window->pos(), before + QPoint(40, 30));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), window->pos());
}

} // namespace
} // namespace orvell::testing
