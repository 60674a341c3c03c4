/*
 * Draws the SVG, then floods the image with one colour, using the first pass as a stencil.
 */
#include "ui/shared/TintedSvg.h"

#include <QPainter>
#include <QSvgRenderer>

namespace plintha {

QImage tintedSvg(QSvgRenderer& svg, QSize size, const QColor& ink) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show up as stray ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    // SourceIn scales the ink by the alpha already there: full coverage gives full ink, half
    // coverage half, none nothing.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    return image;
}

} // namespace plintha
