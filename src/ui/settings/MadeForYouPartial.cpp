/*
 * Paints a picture at the largest size that fits the widget, centred, and opens a web address on a
 * left click or on Return, Enter or Space. The constructor reads the address once; when it is
 * empty the widget takes neither the hand cursor nor the focus, and open() does nothing.
 */
#include "ui/settings/MadeForYouPartial.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/desktop/Opening.h"
#include "ui/shell/AppImages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvell {

namespace {

// The picture's own proportions.
constexpr QSize pictureSize(320, 80);

} // namespace

MadeForYouPartial::MadeForYouPartial(QWidget* parent)
    : QWidget(parent), address_(plintha::Opening::address(&plintha::Opening::Addresses::makerWebsite, "")) {
    setObjectName("madeForYou");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts ask for heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QString::fromStdString(platform::localized(
        "about.madeForYou.accessibilityDescription", "Made For You, with love from home",
        "Accessibility label of the picture at the foot of the About tab: a heart over hills")));
    if (address_.empty()) return;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

int MadeForYouPartial::heightForWidth(int width) const {
    // Multiplying first matters in integers, since 80 / 320 alone would be 0. A width of 480 gives
    // 480 * 80 / 320 = 120.
    return width * pictureSize.height() / pictureSize.width();
}

QSize MadeForYouPartial::sizeHint() const {
    return pictureSize;
}

void MadeForYouPartial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto fitted = pictureSize.scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    AppImages::madeForYou().paint(&painter, target);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so insetting by 1 keeps the whole stroke
        // inside the picture.
        painter.drawRect(QRectF(target).adjusted(1, 1, -1, -1));
    }
}

void MadeForYouPartial::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the widget after pressing inside it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void MadeForYouPartial::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MadeForYouPartial::open() const {
    if (!address_.empty()) plintha::Opening::openURL(address_);
}

} // namespace orvell
