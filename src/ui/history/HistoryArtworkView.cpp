/*
 * Paints artwork, or a symbol in its place, into a centred rounded square, and makes a blurred
 * backdrop from the same kind of picture. The view keeps the pixmap and repaints when it changes,
 * while the corner widget is placed again on every resize. The backdrop function shares no state
 * with the view.
 */
#include "ui/history/HistoryArtworkView.h"

#include "ui/shared/Symbol.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

namespace orvell {

namespace {

constexpr qreal cornerRadius = 6;
constexpr int cornerInset = 8;
constexpr int placeholderSize = 48;
constexpr qreal backdropBlurRadius = 20;

} // namespace

HistoryArtworkView::HistoryArtworkView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for `heightForWidth` only when the size policy carries this flag; without it the
    // view would not stay square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HistoryArtworkView::setArtwork(const QPixmap& artwork) {
    artwork_ = artwork;
    update();
}

// The widget must not be null. The view becomes its parent and so deletes it.
void HistoryArtworkView::setCornerWidget(QWidget* widget) {
    corner_ = widget;
    corner_->setParent(this);
    placeCornerWidget();
}

void HistoryArtworkView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCornerWidget();
}

void HistoryArtworkView::placeCornerWidget() {
    // Resize events can arrive before a corner widget is set.
    if (corner_ == nullptr) return;
    const auto size = corner_->sizeHint().expandedTo(corner_->minimumSize());
    corner_->setGeometry(width() - cornerInset - size.width(), height() - cornerInset - size.height(),
                         size.width(), size.height());
}

void HistoryArtworkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = qMin(width(), height());
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath clip;
    clip.addRoundedRect(square, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(square, palette().color(QPalette::Base));
    if (!artwork_.isNull()) {
        // A 600×300 picture in a square of 258 becomes 258×129 and starts 64.5 below the square's
        // top. Smaller pictures are enlarged the same way.
        const auto fitted = artwork_.size().scaled(square.size().toSize(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2.0,
                            square.center().y() - fitted.height() / 2.0, fitted.width(), fitted.height());
        painter.drawPixmap(target, artwork_, artwork_.rect());
        return;
    }
    const auto note = plintha::Symbol::render(
        "music.note", placeholderSize, palette().color(QPalette::PlaceholderText), devicePixelRatioF());
    if (note.isNull()) return;
    // The symbol is rendered for the screen's pixel ratio, so centring needs its logical size, not
    // its pixel count.
    const QSizeF noteSize = note.deviceIndependentSize();
    painter.drawImage(
        QPointF(square.center().x() - noteSize.width() / 2.0, square.center().y() - noteSize.height() / 2.0),
        note);
}

QImage historyArtworkBackdrop(const QPixmap& artwork, const QSize& size) {
    if (artwork.isNull() || size.isEmpty()) return {};
    const auto filling = artwork.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts equal parts off both sides: 600×300 artwork for 200×200 is first scaled to 400×200,
    // then copied from x = 100.
    const QPixmap cropped = filling.copy((filling.width() - size.width()) / 2,
                                         (filling.height() - size.height()) / 2, size.width(), size.height());
    // The blur effect works on scene items, hence the scene. It owns the item, and the item owns
    // the effect.
    QGraphicsScene scene;
    auto* item = scene.addPixmap(cropped);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(backdropBlurRadius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before the blur's soft edges are
    // drawn over it.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return result;
}

} // namespace orvell
