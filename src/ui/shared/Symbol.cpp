/*
 * Looks a name up in the icon theme first and in the embedded SVG files second, then measures or
 * draws what it found. The result is not remembered: sizing and painting each look again, so both
 * follow a change of theme. sizeHint() and render() have to keep the same order of choice, or the
 * room reserved would not fit the picture drawn.
 */
#include "ui/shared/Symbol.h"

#include "plintha/diagnosing/Log.h"
#include "ui/shared/TintedSvg.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>
#include <set>

namespace plintha {

namespace {

QString shippedSymbolPath(const QString& systemName) {
    return ":/symbols/" + systemName + ".svg";
}

bool hasThemeIcon(const QString& systemName) {
    return QIcon::hasThemeIcon(systemName);
}

bool hasShippedSymbol(const QString& systemName) {
    return QFile::exists(shippedSymbolPath(systemName));
}

// The width of a shipped symbol `height` pixels tall, in the proportions it was drawn in.
int widthAt(const QSvgRenderer& svg, int height) {
    // Multiplying before dividing keeps the integer result: a 50 by 100 drawing at height 20 gives
    // 20 * 50 / 100 = 10, where dividing first would give 0. A drawing without a height is treated
    // as square.
    const auto shape = svg.defaultSize();
    return shape.height() > 0 ? height * shape.width() / shape.height() : height;
}

// Views come and go while a missing name stays missing; one line says so.
void logMissingOnce(const QString& systemName) {
    // The set lives as long as the process and is shared by all callers, hence the lock. insert()
    // reports true only for a name that was not yet in it.
    static std::mutex mutex;
    static std::set<QString> logged;
    std::lock_guard lock(mutex);
    if (logged.insert(systemName).second) {
        logWarning(Symbol::category, "No symbol named \"" + systemName.toStdString() + "\"");
    }
}

} // namespace

bool Symbol::exists(const QString& systemName) {
    if (hasThemeIcon(systemName) || hasShippedSymbol(systemName)) return true;
    logMissingOnce(systemName);
    return false;
}

Symbol::Symbol(QString systemName, QWidget* parent) : QWidget(parent), systemName_(std::move(systemName)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Called for its log line alone. Later checks go through isAvailable(), which stays silent.
    exists(systemName_);
}

bool Symbol::isAvailable() const {
    return hasThemeIcon(systemName_) || hasShippedSymbol(systemName_);
}

QSize Symbol::sizeHint() const {
    // Has to come first: for a missing file widthAt() would fall back to a square and reserve room
    // for nothing.
    if (!isAvailable()) return {0, 0};
    if (hasThemeIcon(systemName_)) return {fontMetrics().height(), fontMetrics().height()};
    const int height = fontMetrics().height();
    return {widthAt(QSvgRenderer(shippedSymbolPath(systemName_)), height), height};
}

QImage Symbol::render(const QString& systemName, int size, const QColor& color, qreal devicePixelRatio) {
    // `size` is in logical pixels: 16 at a ratio of 1.5 is drawn with 24 device pixels, and
    // setting the ratio on the image makes it cover 16 again.
    const int pixels = qRound(size * devicePixelRatio);
    if (hasThemeIcon(systemName)) {
        auto image = QIcon::fromTheme(systemName).pixmap(pixels, pixels).toImage();
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    QSvgRenderer svg(shippedSymbolPath(systemName));
    if (!svg.isValid()) return {};
    // The shipped symbols are shapes; they take the colour of the text around them.
    auto image = tintedSvg(svg, QSize(widthAt(svg, pixels), pixels), color);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void Symbol::paintEvent(QPaintEvent*) {
    // Uses the actual height, not the hinted one, so a symbol that is resized scales with its
    // widget.
    const auto image =
        render(systemName_, height(), palette().color(QPalette::WindowText), devicePixelRatioF());
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace plintha
