/*
 * Animates a button's icon with a timer while an action runs. Each tick advances the frame number
 * and paints a new icon; stopping puts back the symbol, which is kept apart from the icon on show.
 * A symbol set during a run therefore waits until the run ends.
 */
#include "ui/shared/ProgressButton.h"

#include "ui/shared/Symbol.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <chrono>

namespace plintha {

namespace {

// Serves as the number of spokes and of frames, so each frame moves the pattern by one spoke. At
// 80 ms a frame, a turn takes 960 ms.
constexpr int frameCount = 12;

// One frame of an indeterminate progress indicator: twelve spokes whose brightness runs round.
QPixmap progressFrame(int size, int frame, const QColor& color) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    const qreal outer = size / 2.0 - 1;
    for (int spoke = 0; spoke < frameCount; ++spoke) {
        auto shade = color;
        // Opacity rises from 0.15 to 1 around the circle. In frame 0 spoke 0 is faintest and spoke
        // 11 brightest; in frame 1 spoke 0 becomes brightest. Adding frameCount keeps the
        // remainder from going negative.
        shade.setAlphaF(0.15 + 0.85 * ((spoke + frameCount - frame) % frameCount) / (frameCount - 1.0));
        painter.setPen(QPen(shade, qMax(1.5, size / 9.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        // Every spoke is drawn pointing up; turning the painter by 30 degrees places the next one
        // clockwise.
        painter.rotate(360.0 / frameCount);
    }
    return pixmap;
}

} // namespace

ProgressButton::ProgressButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    using namespace std::chrono_literals;
    turning_.setInterval(80ms);
    connect(&turning_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % frameCount;
        showFrame();
    });
}

void ProgressButton::setRunning(bool isRunning) {
    setEnabled(!isRunning);
    // A repeated call sets the enabled state again but does not restart the animation.
    if (isRunning == isRunning_) return;
    isRunning_ = isRunning;
    if (isRunning) {
        frame_ = 0;
        // Shows the first frame at once rather than after the first interval.
        showFrame();
        turning_.start();
    } else {
        turning_.stop();
        setIcon(symbol_);
    }
}

void ProgressButton::setSymbol(const QString& systemName, const QColor& color) {
    symbol_ = systemName.isEmpty() ? QIcon()
                                   : QIcon(QPixmap::fromImage(Symbol::render(
                                         systemName, iconSize().height(), color, devicePixelRatioF())));
    // During a run the icon belongs to the animation, so the symbol is only stored.
    if (!isRunning_) setIcon(symbol_);
}

void ProgressButton::showFrame() {
    // The colour is read for each frame, so a palette change shows at the next tick.
    setIcon(QIcon(progressFrame(iconSize().height(), frame_, palette().color(QPalette::ButtonText))));
}

} // namespace plintha
