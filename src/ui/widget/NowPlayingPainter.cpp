/*
 * Draws the Now Playing widget for one entry, either onto a given painter or into a new image. The
 * constructor decodes the artwork once; paint() then clips to the rounded frame and chooses the
 * empty, small or medium layout. Layout is in logical units, while the image helpers work in
 * device pixels so that artwork stays sharp on dense screens. Text is wrapped into TextBlocks
 * first, because its total height decides where drawing starts. The painter's state is shared
 * between the steps, so the order of opacity changes and fills matters.
 */
#include "ui/widget/NowPlayingPainter.h"

#include "core/widget/NowPlayingTexts.h"
#include "ui/widget/ArtworkImage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvell {

namespace {

constexpr qreal cornerRadius = 22;
// Applied after the background is painted, so a stale entry fades its content and not the frame
// behind it.
constexpr qreal staleContentOpacity = 0.6;
const QColor placeholderColor(120, 120, 128, 90);
const QColor emptyBackground(44, 44, 48);

QFont font(qreal pixelSize, bool bold = false) {
    QFont font = QGuiApplication::font();
    // Pixel sizes are whole numbers in Qt, hence the rounding. They count logical units here, so
    // the painter's scale enlarges the text on dense screens.
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setBold(bold);
    return font;
}

// Mixes each pixel with its own grey: 0 is grey, 1 unchanged. `brightness` is added to every
// channel (-1 to 1).
QImage adjusted(QImage image, qreal saturation, qreal brightness = 0) {
    // The conversion guarantees 32 bits per pixel, which the cast of the scan line below relies
    // on. `image` is a copy, so the caller's picture is not changed.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int shift = static_cast<int>(std::lround(brightness * 255));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            const qreal grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
            const auto channel = [&](int value) {
                // With saturation 0.7 and brightness -0.2, a value of 200 over a grey of 100 in an
                // opaque pixel becomes 170, then 119, as the shift is -51. The shift is scaled by
                // alpha because the channels are premultiplied.
                const auto mixed =
                    static_cast<int>(std::lround(grey + (value - grey) * saturation)) + shift * alpha / 255;
                // A premultiplied channel may not exceed its alpha; a larger value would be an
                // invalid colour and blend wrongly.
                return std::clamp(mixed, 0, alpha);
            };
            line[x] = qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), alpha);
        }
    }
    return image;
}

// A box blur run three times, close to a Gaussian of the given radius; done on a smaller copy
// since the result is soft anyway.
QImage blurred(const QImage& image, qreal radius) {
    const qreal scale = 0.25;
    // At least one pixel is kept in each direction, so a very small image does not shrink to
    // nothing.
    QImage small = image
                       .scaled((image.size() * scale).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The reach to each side, in pixels of the small copy: a radius of 20 gives 5, so each average
    // spans up to 11 pixels. The minimum of 1 keeps a tiny radius from having no effect.
    const int box = std::max(1, static_cast<int>(std::lround(radius * scale)));
    const auto pass = [&](bool horizontal) {
        // Results go to a separate image, since averages written in place would feed into those of
        // the following pixels.
        QImage out(small.size(), small.format());
        const int width = small.width(), height = small.height();
        const int outer = horizontal ? height : width, inner = horizontal ? width : height;
        for (int o = 0; o < outer; ++o) {
            for (int i = 0; i < inner; ++i) {
                int sum[4] = {0, 0, 0, 0}, count = 0;
                // The window is cut off at the borders and the sum divided by the pixels really
                // counted, so edges do not darken towards an imagined black surround.
                for (int k = std::max(0, i - box); k <= std::min(inner - 1, i + box); ++k) {
                    const QRgb p = horizontal ? small.pixel(k, o) : small.pixel(o, k);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                    ++count;
                }
                const QRgb value = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                horizontal ? out.setPixel(i, o, value) : out.setPixel(o, i, value);
            }
        }
        small = out;
    };
    for (int round = 0; round < 3; ++round) {
        // A horizontal pass followed by a vertical one equals averaging over a square, at far less
        // cost.
        pass(true);
        pass(false);
    }
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The image scaled to cover `size`, centred and cropped.
QImage filling(const QImage& image, QSize size) {
    // An image of 300 by 200 filling 170 by 170 is scaled to 255 by 170, then cropped from x = 42.
    const auto scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                       size.width(), size.height());
}

// Lines of `text` within `width`, at most `maximumLines`, the last one elided when text is left.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maximumLines) {
    QStringList lines;
    if (text.isEmpty()) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word only when it does not fit a line by itself, so a long title without
    // spaces still stays within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        auto line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the layout put on
        // it, so that the ellipsis appears exactly when something is left over. With
        // `maximumLines` 1 this applies to the first line already.
        if (lines.size() == maximumLines - 1) {
            const QFontMetricsF metrics(font);
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        // The space at which a line was broken is dropped; it would shift centred and
        // right-aligned lines. The line's length is known only after setLineWidth().
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Text that is already wrapped, with what is needed to measure and draw it. A block without lines
// counts as absent: it takes up neither height nor spacing.
struct TextBlock {
    QStringList lines;
    QFont font;
    QColor color;
    qreal lineSpacing = 0;

    qreal height() const {
        if (lines.isEmpty()) return 0;
        const QFontMetricsF metrics(font);
        // Spacing lies only between lines: three lines have three line heights and two gaps.
        return lines.size() * metrics.height() + (lines.size() - 1) * lineSpacing;
    }
};

// Draws the blocks from `top` down, each line aligned within `area` by `alignment`, with a
// soft dark shadow one point below so white text stays legible on light artwork.
void drawBlocks(QPainter& painter, const std::vector<TextBlock>& blocks, const QRectF& area, qreal top,
                qreal spacing, Qt::Alignment alignment) {
    qreal y = top;
    for (const auto& block : blocks) {
        // totalHeight() skips empty blocks in the same way; the two must agree, or the text would
        // not sit where its height was reserved.
        if (block.lines.isEmpty()) continue;
        painter.setFont(block.font);
        const QFontMetricsF metrics(block.font);
        for (const auto& line : block.lines) {
            const QRectF lineRect(area.left(), y, area.width(), metrics.height());
            painter.setPen(QColor(0, 0, 0, 77));
            painter.drawText(lineRect.translated(0, 1), alignment | Qt::AlignVCenter, line);
            painter.setPen(block.color);
            painter.drawText(lineRect, alignment | Qt::AlignVCenter, line);
            y += metrics.height() + block.lineSpacing;
        }
        // The loop has added the line spacing after the last line too. Taking it off leaves
        // exactly `spacing` between this block and the next.
        y += spacing - block.lineSpacing;
    }
}

qreal totalHeight(const std::vector<TextBlock>& blocks, qreal spacing) {
    qreal height = 0;
    int count = 0;
    for (const auto& block : blocks) {
        if (block.lines.isEmpty()) continue;
        height += block.height();
        ++count;
    }
    // Two blocks with text have one gap. The lower bound covers the case of none, which would
    // otherwise give a negative height.
    return height + std::max(0, count - 1) * spacing;
}

QColor white(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

// Logical size; any family other than medium gets the square, matching the choice in paint().
QSize NowPlayingPainter::size(WidgetFamily family) {
    return family == WidgetFamily::medium ? QSize(364, 170) : QSize(170, 170);
}

// The artwork is decoded from `entry_`, not from the parameter, which has already been moved from.
// This relies on `entry_` being declared before `artwork_`. Without artwork data the image stays
// null.
NowPlayingPainter::NowPlayingPainter(NowPlayingEntry entry)
    : entry_(std::move(entry)), artwork_(entry_.artworkData ? decodeArtwork(*entry_.artworkData) : QImage()) {
}

QImage NowPlayingPainter::render(WidgetFamily family, qreal devicePixelRatio) const {
    const auto logical = size(family);
    // The image holds device pixels: the medium widget at a ratio of 2 is 728 by 340. Setting the
    // ratio before the painter is created lets paint() keep using logical coordinates.
    QImage image(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined contents, and the corners outside the rounded frame are never
    // painted, so they must be cleared here.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), logical), family);
    return image;
}

void NowPlayingPainter::paint(QPainter& painter, const QRectF& bounds, WidgetFamily family) const {
    // The layouts below change clip, opacity, pen and font without undoing it; the matching
    // restore() gives the caller its painter back unchanged.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    // Tested before the family, since both sizes share the empty layout.
    if (entry_.isEmpty) {
        paintEmpty(painter, bounds);
    } else if (family == WidgetFamily::medium) {
        paintMedium(painter, bounds);
    } else {
        paintSmall(painter, bounds);
    }
    painter.restore();
}

// Staleness replaces the album line only when the time of recognition is known. It is measured
// against the entry's own date, not the clock, so one entry gives the same text whenever it is
// drawn. When there is nothing to say, the empty string becomes a block without lines.
QString NowPlayingPainter::thirdLine() const {
    if (entry_.isStale && entry_.recognizedAt) {
        return QString::fromStdString(NowPlayingTexts::staleness(*entry_.recognizedAt, entry_.date));
    }
    return QString::fromStdString(
        NowPlayingTexts::albumYear(entry_.albumTitle, entry_.releaseYear).value_or(""));
}

void NowPlayingPainter::paintEmpty(QPainter& painter, const QRectF& bounds) const {
    painter.fillRect(bounds, emptyBackground);
    // Set after the background fill, which therefore stays opaque while the wave and the text are
    // softened.
    painter.setOpacity(0.7);

    // A waveform: bars of a sound wave, tallest in the middle.
    const qreal heights[] = {0.35, 0.6, 0.9, 0.55, 1.0, 0.7, 0.4, 0.8, 0.5, 0.3};
    const qreal barWidth = 2.2, gap = 2.2, waveHeight = 28;
    // Ten bars and nine gaps of 2.2 each make 41.8, which centres the wave horizontally.
    const qreal waveWidth = std::size(heights) * barWidth + (std::size(heights) - 1) * gap;

    const QFont caption = font(11);
    // Must equal the width of the rectangle passed to drawBlocks() below, which is inset by 16 on
    // both sides; otherwise lines would be wrapped for a different width than they are drawn in.
    const qreal textWidth = bounds.width() - 16 - 2 * 8;
    const TextBlock instruction{
        wrapped(QString::fromStdString(NowPlayingTexts::emptyInstruction()), caption, textWidth, 4), caption,
        QColor(235, 235, 245, 150)};
    const qreal contentHeight = waveHeight + 8 + instruction.height();
    const qreal top = bounds.center().y() - contentHeight / 2;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(235, 235, 245, 190));
    qreal x = bounds.center().x() - waveWidth / 2;
    for (const qreal height : heights) {
        const qreal barHeight = waveHeight * height;
        // Bars are centred on the wave's middle line: a height of 0.5 gives a bar of 14 that
        // starts 7 below the top.
        painter.drawRoundedRect(QRectF(x, top + (waveHeight - barHeight) / 2, barWidth, barHeight), 1.1, 1.1);
        x += barWidth + gap;
    }
    drawBlocks(painter, {instruction}, bounds.adjusted(16, 0, -16, 0), top + waveHeight + 8, 0,
               Qt::AlignHCenter);
}

void NowPlayingPainter::paintSmall(QPainter& painter, const QRectF& bounds) const {
    const qreal saturation = entry_.isStale ? 0.4 : 1.0;
    // The artwork is prepared at the device's resolution: 170 logical units at a ratio of 2 need
    // 340 pixels, and fewer would look blurred.
    const QSize pixels = (bounds.size() * painter.device()->devicePixelRatioF()).toSize();
    if (hasArtwork()) {
        painter.drawImage(bounds, adjusted(filling(artwork_, pixels), saturation));
    } else {
        painter.fillRect(bounds, emptyBackground);
        painter.fillRect(bounds, placeholderColor);
    }
    // The top third of the artwork stays untouched; below it the shade darkens towards the bottom,
    // where the white text stands.
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1.0 / 3, Qt::transparent);
    shade.setColorAt(2.0 / 3, QColor(0, 0, 0, 128));
    shade.setColorAt(1, QColor(0, 0, 0, 230));
    painter.fillRect(bounds, shade);

    painter.setOpacity(entry_.isStale ? staleContentOpacity : 1.0);
    const auto area = bounds.adjusted(16, 16, -16, -16);
    const QFont headline = font(13, true), body = font(13), caption = font(11);
    const bool staleLine = entry_.isStale && entry_.recognizedAt;
    const std::vector<TextBlock> blocks{
        {wrapped(QString::fromStdString(entry_.title), headline, area.width(), 2), headline, Qt::white},
        {wrapped(QString::fromStdString(entry_.artist), body, area.width(), 1), body, white(0.7)},
        {wrapped(thirdLine(), caption, area.width(), staleLine ? 1 : 2), caption, white(0.8),
         staleLine ? 0.0 : 2.0}};
    // The text is anchored at the bottom: its height is measured first and the start moved up by
    // that much, so short texts sit lower rather than leaving a gap below.
    const qreal height = totalHeight(blocks, 2);
    drawBlocks(painter, blocks, area, area.bottom() - height, 2, Qt::AlignRight);
}

void NowPlayingPainter::paintMedium(QPainter& painter, const QRectF& bounds) const {
    const QSize pixels = (bounds.size() * painter.device()->devicePixelRatioF()).toSize();
    if (hasArtwork()) {
        const auto background =
            blurred(filling(artwork_, pixels), 20 * painter.device()->devicePixelRatioF());
        painter.drawImage(bounds, adjusted(background, entry_.isStale ? 0.3 : 0.7, -0.2));
    } else {
        painter.fillRect(bounds, emptyBackground);
        painter.fillRect(bounds, placeholderColor);
    }

    // From here on the tile, its shadow and the text fade together for a stale entry; the
    // background above has been drawn at full strength.
    painter.setOpacity(entry_.isStale ? staleContentOpacity : 1.0);
    // A square as high as the widget at its left edge. Artwork is inset by 8, while the
    // placeholder fills the square up to the frame, whose clip rounds its outer corners.
    QRectF tile(bounds.topLeft(), QSizeF(bounds.height(), bounds.height()));
    if (hasArtwork()) {
        tile.adjust(8, 8, -8, -8);
        QPainterPath rounded;
        const qreal large = 20, small = 4;
        // Traces the tile clockwise from the top left, with wide curves on the left, next to the
        // frame's own rounding, and tight ones on the right.
        rounded.moveTo(tile.left() + large, tile.top());
        rounded.lineTo(tile.right() - small, tile.top());
        rounded.quadTo(tile.topRight(), QPointF(tile.right(), tile.top() + small));
        rounded.lineTo(tile.right(), tile.bottom() - small);
        rounded.quadTo(tile.bottomRight(), QPointF(tile.right() - small, tile.bottom()));
        rounded.lineTo(tile.left() + large, tile.bottom());
        rounded.quadTo(tile.bottomLeft(), QPointF(tile.left(), tile.bottom() - large));
        rounded.lineTo(tile.left(), tile.top() + large);
        rounded.quadTo(tile.topLeft(), QPointF(tile.left() + large, tile.top()));

        // A soft shadow that falls to the right, towards the text.
        const qreal ratio = painter.device()->devicePixelRatioF();
        // The shadow gets an image as large as the whole widget, so the blur has room to spread
        // beyond the tile.
        QImage shadow((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the shadow image is read for blurring.
            QPainter shadowPainter(&shadow);
            shadowPainter.setRenderHint(QPainter::Antialiasing);
            shadowPainter.scale(ratio, ratio);
            // The image starts at its own origin, so the position of `bounds` is subtracted; the
            // additional 4 moves the shadow to the right.
            shadowPainter.fillPath(rounded.translated(4 - bounds.left(), -bounds.top()),
                                   QColor(0, 0, 0, 191));
        }
        painter.drawImage(bounds, blurred(shadow, 12 * ratio));
        painter.save();
        // Intersecting keeps the frame's clip in force, where the default operation would replace
        // it. The restore() below removes only the tile's clip.
        painter.setClipPath(rounded, Qt::IntersectClip);
        // Cuts the largest centred square, so drawing into the square tile does not distort the
        // picture: 300 by 200 gives 200 by 200 from x = 50.
        const auto square = std::min(artwork_.width(), artwork_.height());
        painter.drawImage(tile, artwork_.copy((artwork_.width() - square) / 2,
                                              (artwork_.height() - square) / 2, square, square));
        painter.restore();
    } else {
        // The translucent colour lies over the same colour in the background, and this second
        // layer is what makes the tile stand out.
        painter.fillRect(tile, placeholderColor);
    }

    // The inset of the artwork tile and the extra 8 cancel out, so the text does not move between
    // the two cases: in a widget 364 wide it starts at 182 and is 166 wide, ending 16 before the
    // right edge.
    const auto area =
        QRectF(tile.right() + (hasArtwork() ? 8 : 0) + 12, bounds.top() + 12, 0, bounds.height() - 24)
            .adjusted(0, 0, bounds.right() - tile.right() - 12 - (hasArtwork() ? 8 : 0) - 16, 0);
    const QFont headline = font(17, true), body = font(17), subheadline = font(13);
    const std::vector<TextBlock> blocks{
        {wrapped(QString::fromStdString(entry_.title), headline, area.width(), 3), headline, Qt::white},
        {wrapped(QString::fromStdString(entry_.artist), body, area.width(), 2), body, white(0.7)},
        {wrapped(thirdLine(), subheadline, area.width(), 2), subheadline, white(0.8)}};
    // Centres the text vertically. The cap makes text taller than the area start at its top edge,
    // so the title stays visible and the excess runs out at the bottom.
    const qreal height = std::min(totalHeight(blocks, 4), area.height());
    drawBlocks(painter, blocks, area, area.center().y() - height / 2, 4, Qt::AlignLeft);
}

} // namespace orvell
