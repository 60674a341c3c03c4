/*
 * Builds the hint row in one go and then ties its visibility to a stored setting. The constructor
 * paints the tilted symbol into a pixmap, lays it beside the Markdown label, reads the setting
 * once and keeps an observation whose callback reads it again. The label is created first, in the
 * initialiser list, and everything else hangs off this widget as a child.
 */
#include "ui/shared/Hint.h"

#include "core/events/SettingsKeys.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <optional>

namespace orvell {

namespace {

constexpr int symbolSize = 20;
constexpr double symbolTilt = -7.5;

// Draws the theme's information icon, or the style's own one when the theme has none, turned about
// the centre of a transparent square. The canvas holds device pixels but is painted in logical
// ones: at a ratio of 2 it is 40 by 40 pixels, while the painter still sees 20 by 20.
QPixmap tiltedSymbol(const QWidget& widget) {
    const auto icon = QIcon::fromTheme("dialog-information",
                                       widget.style()->standardIcon(QStyle::SP_MessageBoxInformation));
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap canvas(QSize(symbolSize, symbolSize) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(symbolSize / 2.0, symbolSize / 2.0);
    painter.rotate(symbolTilt);
    // The margin of 2 pixels on each side leaves room for the turned corners. A half side of 8
    // reaches about 9 pixels from the centre after the tilt, within the 10 available.
    const int inner = symbolSize - 4;
    painter.drawPixmap(QRect(-inner / 2, -inner / 2, inner, inner), icon.pixmap(QSize(inner, inner), ratio));
    return canvas;
}

} // namespace

Hint::Hint(std::string_view markdown, QWidget* parent) : QWidget(parent), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(tiltedSymbol(*this));
    symbol->setAccessibleDescription(QString::fromStdString(
        platform::localized("app.hint.accessibilityHint", "Hint", "Marks a hint row; very short")));
    layout->addWidget(symbol, 0, Qt::AlignTop);

    text_->setTextFormat(Qt::MarkdownText);
    // The view need not end in a null character, so its length is passed along.
    text_->setText(QString::fromUtf8(markdown.data(), static_cast<qsizetype>(markdown.size())));
    text_->setWordWrap(true);
    text_->setOpenExternalLinks(true);
    text_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    auto font = text_->font();
    font.setPointSize(9);
    text_->setFont(font);
    auto palette = text_->palette();
    // The label draws its text in WindowText, so the muted placeholder colour is copied into that
    // role.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    palette.setColor(QPalette::Link, palette.color(QPalette::Highlight));
    text_->setPalette(palette);
    layout->addWidget(text_, 1);

    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    // Only hidden here: showing a hint that has no parent yet would make it a window of its own.
    if (!SettingsKeys::showHints.read(*defaults)) hide();
    // The callback ignores the value it is handed and reads through the key again, so the first
    // reading and later ones follow the same rule. It holds its own copy of `defaults`, as the
    // local one ends with the constructor.
    observation_ = defaults->observe(std::string(SettingsKeys::showHints.key),
                                     [this, defaults](const std::optional<platform::DefaultsValue>&) {
                                         setVisible(SettingsKeys::showHints.read(*defaults));
                                     });
}

QString Hint::text() const {
    return text_->text();
}

} // namespace orvell
