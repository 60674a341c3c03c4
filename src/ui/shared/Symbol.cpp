#include "ui/shared/Symbol.h"

#include "plintha/diagnosing/Log.h"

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

// Views come and go while a missing name stays missing; one line says so.
void logMissingOnce(const QString& systemName) {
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
    exists(systemName_);
}

bool Symbol::isAvailable() const {
    return hasThemeIcon(systemName_) || hasShippedSymbol(systemName_);
}

QSize Symbol::sizeHint() const {
    if (!isAvailable()) return {0, 0};
    if (hasThemeIcon(systemName_)) return {fontMetrics().height(), fontMetrics().height()};
    const QSvgRenderer svg(shippedSymbolPath(systemName_));
    const auto shape = svg.defaultSize();
    const int height = fontMetrics().height();
    return {shape.height() > 0 ? height * shape.width() / shape.height() : height, height};
}

QImage Symbol::render(const QString& systemName, int size, const QColor& color, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    if (hasThemeIcon(systemName)) {
        auto image = QIcon::fromTheme(systemName).pixmap(pixels, pixels).toImage();
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    QSvgRenderer svg(shippedSymbolPath(systemName));
    if (!svg.isValid()) return {};
    const auto shape = svg.defaultSize();
    const int width = shape.height() > 0 ? pixels * shape.width() / shape.height() : pixels;
    QImage image(width, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, width, pixels));
    // The shipped symbols are shapes; they take the colour of the text around them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void Symbol::paintEvent(QPaintEvent*) {
    const auto image = render(systemName_, height(), palette().color(QPalette::WindowText), devicePixelRatioF());
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace plintha
