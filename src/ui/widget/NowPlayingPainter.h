#pragma once

#include "core/widget/NowPlayingEntry.h"
#include "core/widget/WidgetFamily.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

namespace orvell {

// Draws the Now Playing widget. The small size lays white text over the full-bleed artwork,
// bottom right; the medium size shows a square artwork tile with the text beside it over a
// blurred copy of the artwork; an entry without a track shows an instruction. A stale entry's
// content is faded and its background desaturated, and its third line says how long ago the
// track was heard instead of naming album and year.
class NowPlayingPainter {
public:
    static QSize size(WidgetFamily family);

    // Decodes the entry's artwork once; the painter may then draw it any number of times.
    explicit NowPlayingPainter(NowPlayingEntry entry);

    void paint(QPainter& painter, const QRectF& bounds, WidgetFamily family) const;
    // The widget alone, on a transparent image of its size.
    QImage render(WidgetFamily family, qreal devicePixelRatio = 1.0) const;

    const NowPlayingEntry& entry() const { return entry_; }
    bool hasArtwork() const { return !artwork_.isNull(); }

private:
    void paintEmpty(QPainter& painter, const QRectF& bounds) const;
    void paintSmall(QPainter& painter, const QRectF& bounds) const;
    void paintMedium(QPainter& painter, const QRectF& bounds) const;
    QString thirdLine() const;

    NowPlayingEntry entry_;
    QImage artwork_;
};

} // namespace orvell
