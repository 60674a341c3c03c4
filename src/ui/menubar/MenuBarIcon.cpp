#include "ui/menubar/MenuBarIcon.h"

#include "ui/shared/TintedSvg.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>

namespace orvell {

namespace {

constexpr std::array iconSizes{16, 22, 24, 32, 48, 64};
constexpr double fadedOpacity = 0.45;
const QColor recognizingDot(0x2F, 0x80, 0xED);
const QColor degradedDot(0xF0, 0xA0, 0x20);

QPixmap drawIcon(QSvgRenderer& logo, int size, MenuBarIconState state, const QColor& ink) {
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
        const double diameter = size * 0.42;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(state == MenuBarIconState::recognizing ? recognizingDot : degradedDot);
        painter.drawEllipse(dot);
    }
    return QPixmap::fromImage(image);
}

} // namespace

QIcon menuBarIcon(MenuBarIconState state, const QColor& ink) {
    QSvgRenderer logo(QStringLiteral(":/menubar/orvell.svg"));
    QIcon icon;
    for (const int size : iconSizes)
        icon.addPixmap(drawIcon(logo, size, state, ink));
    return icon;
}

} // namespace orvell
