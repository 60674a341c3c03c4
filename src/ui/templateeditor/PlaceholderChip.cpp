/*
 * Keeps a placeholder chip in the format of a text character and paints it. format() writes the
 * chip's fields as custom properties and of() reads them back, so the document itself carries the
 * chip and the painter needs only the format it is handed. Qt asks intrinsicSize() during layout
 * and drawObject() during painting; both measure with labelFont(), so the label fits the width
 * reserved for it.
 */
#include "ui/templateeditor/PlaceholderChip.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextDocument>

namespace orvell {

namespace {

enum Property {
    placeholderIDProperty = QTextFormat::UserProperty + 1,
    displayNameProperty,
    isErrorProperty,
};

constexpr qreal horizontalPadding = 6;
constexpr qreal verticalPadding = 2;
constexpr qreal cornerRadius = 4;

QFont labelFont(const QTextFormat& format) {
    auto font = format.toCharFormat().font();
    // Only a positive size is scaled, so 12 points become 10.2; a font sized in pixels reports -1
    // here.
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : font.pointSizeF());
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

QTextCharFormat PlaceholderChip::format() const {
    QTextCharFormat chip;
    chip.setObjectType(objectType);
    chip.setProperty(placeholderIDProperty, placeholderID);
    chip.setProperty(displayNameProperty, displayName);
    chip.setProperty(isErrorProperty, isError);
    chip.setToolTip(QStringLiteral("{{%1}}").arg(placeholderID));
    return chip;
}

std::optional<PlaceholderChip> PlaceholderChip::of(const QTextCharFormat& format) {
    // Images and other embedded objects use the same replacement character, so the object type
    // alone tells a chip from them.
    if (format.objectType() != objectType) return std::nullopt;
    return PlaceholderChip{format.stringProperty(placeholderIDProperty),
                           format.stringProperty(displayNameProperty), format.boolProperty(isErrorProperty)};
}

void PlaceholderChipPainter::install(QTextDocument& document) {
    auto* layout = document.documentLayout();
    // The layout is the painter's parent and deletes it, so the handler lives as long as the
    // layout it is registered with.
    auto* painter = new PlaceholderChipPainter(layout);
    layout->registerHandler(PlaceholderChip::objectType, painter);
}

// The layout stands an object on the line's baseline. The chip's label stands there too, like the
// text around it, so the chip's box reaches below the object into the line's descent.
QSizeF PlaceholderChipPainter::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const QFontMetricsF metrics(labelFont(format));
    const auto chip = PlaceholderChip::of(format.toCharFormat());
    const auto width = metrics.horizontalAdvance(chip ? chip->displayName : QString());
    return {width + 2 * horizontalPadding, metrics.ascent() + verticalPadding};
}

void PlaceholderChipPainter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                        const QTextFormat& format) {
    const auto chip = PlaceholderChip::of(format.toCharFormat());
    if (!chip) return;
    const QColor base =
        chip->isError ? QColor(0xE0, 0x30, 0x30) : QApplication::palette().color(QPalette::Highlight);
    const QFontMetricsF metrics(labelFont(format));
    const auto baseline = rect.bottom();
    // With ascent 10, descent 3 and the baseline at 100, the box runs from 88 to 105: the padding
    // of 2 lies above the ascent and below the descent.
    const QRectF box(rect.left(), baseline - metrics.ascent() - verticalPadding, rect.width(),
                     metrics.height() + 2 * verticalPadding);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The inset of 1 on each side leaves a gap of 2 between chips that stand side by side.
    outline.addRoundedRect(box.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    auto fill = base;
    fill.setAlphaF(0.15);
    painter->fillPath(outline, fill);
    auto stroke = base;
    stroke.setAlphaF(0.3);
    painter->setPen(QPen(stroke, 0.5));
    painter->drawPath(outline);
    painter->setPen(base);
    painter->setFont(labelFont(format));
    painter->drawText(QPointF(rect.left() + horizontalPadding, baseline), chip->displayName);
    painter->restore();
}

} // namespace orvell
