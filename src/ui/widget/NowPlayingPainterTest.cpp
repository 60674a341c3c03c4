#include "ui/widget/NowPlayingPainter.h"

#include "ui/shared/testing/QtTestApplication.h"
#include "ui/widget/ArtworkImage.h"
#include "ui/widget/testing/WidgetFixtures.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <chrono>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

const platform::Date now{std::chrono::sys_days{std::chrono::year{2026} / 6 / 1} + 18h};

// Saturation (0 to 1) of the pixel at the point.
double saturationAt(const QImage& image, QPoint point) {
    return QColor(image.pixel(point)).hsvSaturationF();
}

// How many pixels of the region are nearly white: text drawn there.
int whitePixels(const QImage& image, const QRect& region, int threshold = 200) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor color(image.pixel(x, y));
            if (std::min({color.red(), color.green(), color.blue()}) >= threshold) ++count;
        }
    }
    return count;
}

class NowPlayingPainterTest : public ::testing::Test {
protected:
    plintha::QtTestApplication application;
};

TEST_F(NowPlayingPainterTest, SmallFreshAndStaleDrawTheArtworkTheTextAndTheFading) {
    const auto fresh = NowPlayingPainter(trackEntry(now, 3, false)).render(WidgetFamily::small);
    const auto stale = NowPlayingPainter(trackEntry(now, 135, true)).render(WidgetFamily::small);
    ASSERT_EQ(fresh.size(), QSize(170, 170));

    // The artwork fills the top, where the shade leaves it as it is.
    const QPoint sky(85, 12);
    EXPECT_GT(QColor(fresh.pixel(sky)).red(), 180);
    EXPECT_GT(saturationAt(fresh, sky), 0.5);
    // Stale: the background keeps its artwork but loses most of its colour.
    EXPECT_LT(saturationAt(stale, sky), saturationAt(fresh, sky) * 0.6);

    // White text at the bottom right, none at the top left; faded when stale.
    const QRect textArea(16, 100, 138, 54);
    EXPECT_GT(whitePixels(fresh, textArea), 40);
    EXPECT_EQ(whitePixels(fresh, QRect(4, 4, 60, 40)), 0);
    EXPECT_EQ(whitePixels(stale, textArea, 200), 0) << "stale text is not dimmed";
    EXPECT_GT(whitePixels(stale, textArea, 120), 40);
    // The widget has rounded corners.
    EXPECT_EQ(qAlpha(fresh.pixel(0, 0)), 0);
}

TEST_F(NowPlayingPainterTest, MediumDrawsTheTileAndTheTextBesideIt) {
    const auto medium = NowPlayingPainter(trackEntry(now, 3, false)).render(WidgetFamily::medium);
    ASSERT_EQ(medium.size(), QSize(364, 170));
    // The tile's sky, unshaded and unblurred, on the left.
    EXPECT_GT(QColor(medium.pixel(85, 20)).red(), 200);
    EXPECT_GT(saturationAt(medium, {85, 20}), 0.6);
    EXPECT_GT(whitePixels(medium, QRect(190, 20, 160, 130)), 60);
    EXPECT_EQ(whitePixels(medium, QRect(20, 20, 130, 130)), 0);
}

TEST_F(NowPlayingPainterTest, ArtworkThatDoesNotDecodeDrawsThePlaceholder) {
    auto entry = trackEntry(now, 3, false);
    entry.artworkData = "<html>not an image</html>";
    const NowPlayingPainter painter(entry);
    EXPECT_FALSE(painter.hasArtwork());
    for (const auto family : {WidgetFamily::small, WidgetFamily::medium}) {
        const auto image = painter.render(family);
        EXPECT_LT(saturationAt(image, {85, 20}), 0.15) << rawValue(family);
        EXPECT_GT(whitePixels(image, QRect(QPoint(0, 0), image.size()).adjusted(8, 8, -8, -8)), 40)
            << rawValue(family);
    }
}

TEST_F(NowPlayingPainterTest, TheEmptyEntryShowsTheInstructionInBothSizes) {
    for (const auto family : {WidgetFamily::small, WidgetFamily::medium}) {
        const auto image = NowPlayingPainter(NowPlayingEntry::empty()).render(family);
        const QRect middle(0, 60, image.width(), 100);
        EXPECT_GT(whitePixels(image, middle, 60), 20) << rawValue(family);
        EXPECT_EQ(whitePixels(image, QRect(4, 4, 40, 20), 60), 0) << rawValue(family);
    }
}

TEST_F(NowPlayingPainterTest, ArtworkIsDecodedWithinBounds) {
    EXPECT_EQ(decodeArtwork(coverArtworkPNG(2000)).size(), QSize(1024, 1024));
    EXPECT_EQ(decodeArtwork(coverArtworkPNG(300)).size(), QSize(300, 300));
    // A header that claims a picture far too large is refused before anything is decoded.
    EXPECT_TRUE(decodeArtwork("P5\n60000 60000\n255\n" + std::string(64, '\x7f')).isNull());
    EXPECT_TRUE(decodeArtwork(coverArtworkPNG().substr(0, 200)).isNull());
    EXPECT_TRUE(decodeArtwork("").isNull());
}

} // namespace
} // namespace orvell::testing
