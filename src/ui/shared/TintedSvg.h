#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

class QSvgRenderer;

namespace plintha {

// `svg` drawn at `size` as a shape: every pixel it covers takes `ink`, with the drawing's own
// coverage as its alpha. For monochrome marks that should match the text or panel around them.
QImage tintedSvg(QSvgRenderer& svg, QSize size, const QColor& ink);

} // namespace plintha
