/*
 * Renders the icon at 64 pixels and judges it by single pixels and by its strongest alpha. The
 * sample points depend on the shares used in the drawing code and on the logo's shape, so a change
 * to either can move them off what they are meant to hit.
 */
#include "ui/menubar/MenuBarIcon.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace orvell {
namespace {

QImage image(MenuBarIconState state, bool showsWarning = false) {
    return menuBarIcon(state, QColor(Qt::black), showsWarning)
        .pixmap(64, 64)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The most opaque pixel stands for the logo's opacity, whatever its shape: edges softened by
// antialiasing are weaker and do not count.
int strongestAlpha(const QImage& picture) {
    int alpha = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            alpha = std::max(alpha, qAlpha(picture.pixel(x, y)));
    }
    return alpha;
}

class MenuBarIconTest : public ::testing::Test {
protected:
    plintha::QtTestApplication application;
};

TEST_F(MenuBarIconTest, TheLogoIsFadedWhileNotListening) {
    EXPECT_EQ(strongestAlpha(image(MenuBarIconState::listening)), 255);
    // An opacity of 0.45 turns 255 into about 115, between the two bounds.
    EXPECT_LT(strongestAlpha(image(MenuBarIconState::off)), 128);
    EXPECT_GT(strongestAlpha(image(MenuBarIconState::off)), 64);
}

TEST_F(MenuBarIconTest, RecognisingAndRestartingAreMarkedWithADotOfTheirOwnColour) {
    // On the logo's ring, under the dot.
    const QPoint underTheDot(52, 52);

    const QColor listening = image(MenuBarIconState::listening).pixelColor(underTheDot);
    const QColor recognizing = image(MenuBarIconState::recognizing).pixelColor(underTheDot);
    const QColor degraded = image(MenuBarIconState::degraded).pixelColor(underTheDot);

    EXPECT_EQ(listening.rgb(), QColor(Qt::black).rgb());
    // The blue dot has blue 237 and red 47, the amber one red 240 and blue 32.
    EXPECT_GT(recognizing.blue(), 200);
    EXPECT_LT(recognizing.red(), 100);
    EXPECT_GT(degraded.red(), 200);
    EXPECT_LT(degraded.blue(), 100);
}

TEST_F(MenuBarIconTest, FailingChannelsPutAWarningTriangleOnTheIconItself) {
    // Inside the triangle in the upper right corner, beside the exclamation mark.
    const QPoint inTheTriangle(55, 28);
    for (const auto state :
         {MenuBarIconState::off, MenuBarIconState::listening, MenuBarIconState::degraded}) {
        const QColor plain = image(state).pixelColor(inTheTriangle);
        const QColor warned = image(state, true).pixelColor(inTheTriangle);
        EXPECT_NE(plain.rgba(), warned.rgba());
        EXPECT_GT(warned.red(), 200);
        EXPECT_LT(warned.green(), 100);
        EXPECT_EQ(warned.alpha(), 255);
    }
    // The dot stays below the emblem.
    EXPECT_GT(image(MenuBarIconState::recognizing, true).pixelColor(52, 52).blue(), 200);
}

} // namespace
} // namespace orvell
