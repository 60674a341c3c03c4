/*
 * Draws a symbol between two laurels in a gold gradient with a soft shadow, centred in a widget of
 * fixed height. row joins the three rendered pieces into one image whose alpha serves as a mask.
 * paintEvent colours that mask gold, has shadowOf derive the shadow from it and paints the shadow
 * first; sizeHint uses the same row for its width.
 */
#include "ui/shared/GoldSymbolInLaurels.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/Symbol.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>

namespace plintha {

namespace {

// The pieces overlap slightly.
constexpr int spacing = -2;
constexpr int shadowOffset = 1;
// Also sets the cost of the blur: radius 2 means 5 by 5, so 25 draws of the mask per paint.
constexpr int shadowRadius = 2;
constexpr qreal shadowOpacity = 0.3;
// Room left above and below the symbols for the shadow.
constexpr int symbolHeight = GoldSymbolInLaurels::fixedHeight - 2 * (shadowRadius + shadowOffset);

// A soft copy of `mask` in black: the mask's alpha spread over `radius` pixels each way.
QImage shadowOf(const QImage& mask) {
    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    // Each of the 25 copies is drawn at 1/25 = 0.04. They blend over one another, so a pixel
    // covered by all of them reaches 1 - 0.96^25, about 0.64, rather than 1.
    const qreal weight = 1.0 / ((2 * shadowRadius + 1) * (2 * shadowRadius + 1));
    painter.setOpacity(weight);
    for (int dx = -shadowRadius; dx <= shadowRadius; ++dx) {
        for (int dy = -shadowRadius; dy <= shadowRadius; ++dy) {
            painter.drawImage(QPoint(dx, dy), mask);
        }
    }
    // Full opacity again, or the fill would be applied at 0.04 too. SourceIn then keeps the
    // blurred alpha as the shape and scales it by the shadow's own opacity.
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shadow.rect(), QColor(0, 0, 0, qRound(255 * shadowOpacity)));
    return shadow;
}

} // namespace

GoldSymbolInLaurels::GoldSymbolInLaurels(QString systemName, QString label, QWidget* parent)
    : QWidget(parent), systemName_(std::move(systemName)) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(platform::localized(
        "A compound icon: %@, embedded in laurels", "A compound icon: {}, embedded in laurels",
        "Spoken by assistive technologies for a symbol drawn between two gold laurels. The argument says "
        "what the symbol stands for.",
        label.toStdString())));
    for (const auto& name :
         {QStringLiteral("laurel.leading"), systemName_, QStringLiteral("laurel.trailing")}) {
        Symbol::exists(name);
    }
}

QSize GoldSymbolInLaurels::sizeHint() const {
    // Only the width of the row matters here, so the colour is arbitrary. The margin is 2 * (2 +
    // 1) = 6 pixels, 3 on each side for the shadow.
    return {row(Qt::black).width() + 2 * (shadowRadius + shadowOffset), fixedHeight};
}

QImage GoldSymbolInLaurels::row(const QColor& color) const {
    const std::array pieces{Symbol::render("laurel.leading", symbolHeight, color),
                            Symbol::render(systemName_, symbolHeight, color),
                            Symbol::render("laurel.trailing", symbolHeight, color)};
    // Must add up the way the drawing loop below advances. With pieces 20, 30 and 20 wide the
    // width is 20 + 28 + 18 = 66; they are drawn at 0, 18 and 46, and the last ends at 66. A piece
    // that did not render is skipped in both loops and takes no spacing.
    int width = 0;
    for (const auto& piece : pieces) {
        if (piece.isNull()) continue;
        width += (width > 0 ? spacing : 0) + piece.width();
    }
    // At least one pixel wide, because a QImage of width 0 is null and cannot be painted on.
    QImage image(std::max(width, 1), symbolHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    int x = 0;
    for (const auto& piece : pieces) {
        if (piece.isNull()) continue;
        painter.drawImage(QPoint(x, 0), piece);
        x += piece.width() + spacing;
    }
    return image;
}

void GoldSymbolInLaurels::paintEvent(QPaintEvent*) {
    auto gold = row(Qt::black);
    {
        // Scoped so that this painter has ended before the image is read below. SourceIn replaces
        // the black with the gradient but keeps the alpha, so the edges stay smooth.
        QPainter painter(&gold);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(0, 0, 0, gold.height());
        gradient.setColorAt(0, QColor(Qt::yellow));
        gradient.setColorAt(1, QColor(255, 165, 0));
        painter.fillRect(gold.rect(), gradient);
    }
    const QPoint origin((width() - gold.width()) / 2, (height() - gold.height()) / 2);
    QPainter painter(this);
    // Painted before the gold so that it shows only where the symbols leave it uncovered.
    painter.drawImage(origin + QPoint(shadowOffset, shadowOffset), shadowOf(gold));
    painter.drawImage(origin, gold);
}

} // namespace plintha
