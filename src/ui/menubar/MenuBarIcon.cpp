/*
 * Draws the tray icon in layers, once for each entry of iconSizes: the tinted logo, then a dot in
 * the lower right corner for two of the states, then the warning emblem in the upper right. Dot
 * and emblem are measured as shares of the icon size, so they keep their places from 16 to 64
 * pixels.
 */
#include "ui/menubar/MenuBarIcon.h"

#include "ui/shared/TintedSvg.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <array>

namespace orvell {

namespace {

constexpr std::array iconSizes{16, 22, 24, 32, 48, 64};
constexpr double fadedOpacity = 0.45;
const QColor recognizingDot(0x2F, 0x80, 0xED);
const QColor degradedDot(0xF0, 0xA0, 0x20);
const QColor warningFill(0xE5, 0x3E, 0x2E);

// A filled triangle with an exclamation mark, in the upper right corner, outlined so that it
// stands out on dark and light panels alike.
void drawWarningEmblem(QPainter& painter, int size) {
    // At size 64 the box is 35.2 wide, from x 28.8 to the right edge.
    const double side = size * 0.55;
    const QRectF box(size - side, 0, side, side);
    const QPolygonF triangle{
        {box.center().x(), box.top()}, {box.right(), box.bottom()}, {box.left(), box.bottom()}};
    // The painter may still carry the faded opacity of the off state, which would dim the warning.
    painter.setOpacity(1.0);
    // The outline never gets thinner than one pixel: at size 16, size / 24 would give 0.67.
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 24.0)));
    painter.setBrush(warningFill);
    painter.drawPolygon(triangle);
    painter.setPen(QPen(Qt::white, std::max(1.0, side / 7.0), Qt::SolidLine, Qt::RoundCap));
    const double x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + side * 0.38), QPointF(x, box.top() + side * 0.66));
    painter.drawPoint(QPointF(x, box.top() + side * 0.82));
}

QPixmap drawIcon(QSvgRenderer& logo, int size, MenuBarIconState state, const QColor& ink, bool showsWarning) {
    // The logo's own colour suits light panels only; the panel's text colour suits the panel.
    const QImage mark = plintha::tintedSvg(logo, QSize(size, size), ink);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(state == MenuBarIconState::off ? fadedOpacity : 1.0);
    painter.drawImage(0, 0, mark);
    if (state == MenuBarIconState::recognizing || state == MenuBarIconState::degraded) {
        painter.setOpacity(1.0);
        // At 64 the dot is 26.88 across and starts at y 37.12, below the emblem's box, which ends
        // at 35.2; the two shares, 0.42 and 0.55, must stay under 1 together.
        const double diameter = size * 0.42;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(state == MenuBarIconState::recognizing ? recognizingDot : degradedDot);
        painter.drawEllipse(dot);
    }
    if (showsWarning) drawWarningEmblem(painter, size);
    return QPixmap::fromImage(image);
}

} // namespace

QIcon menuBarIcon(MenuBarIconState state, const QColor& ink, bool showsWarning) {
    QSvgRenderer logo(QStringLiteral(":/menubar/orvell.svg"));
    QIcon icon;
    for (const int size : iconSizes)
        icon.addPixmap(drawIcon(logo, size, state, ink, showsWarning));
    return icon;
}

} // namespace orvell
