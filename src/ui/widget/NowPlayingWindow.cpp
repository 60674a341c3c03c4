/*
 * Shows one entry as a frameless desktop window and turns pointer and keyboard input into opening
 * its track, moving the window or choosing a size. The painter holds the entry as well as drawing
 * it, so painting and opening read the same one. Press, move and release share a press point and a
 * drag flag, which tell a click from a drag. Menu choices and moves go out through two callbacks
 * that may be left unset.
 */
#include "ui/widget/NowPlayingWindow.h"

#include "core/widget/NowPlayingTexts.h"
#include "platform/l10n/Localized.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QWindow>

#include <utility>

namespace orvell {

NowPlayingWindow::NowPlayingWindow(WidgetFamily family, plintha::UrlOpener openURL, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint), family_(family),
      openURL_(std::move(openURL)), painter_(NowPlayingEntry::empty()) {
    // Lets the desktop show through wherever the painter leaves pixels transparent, such as
    // outside the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QString::fromStdString(NowPlayingTexts::displayName()));
    setFixedSize(NowPlayingPainter::size(family_));
}

void NowPlayingWindow::setEntry(NowPlayingEntry entry) {
    painter_ = NowPlayingPainter(std::move(entry));
    const auto& shown = painter_.entry();
    setAccessibleName(QString::fromStdString(shown.isEmpty ? NowPlayingTexts::emptyInstruction()
                                                           : shown.title + " \u2014 " + shown.artist));
    setCursor(shown.widgetURL() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void NowPlayingWindow::setFamily(WidgetFamily family) {
    if (family == family_) return;
    family_ = family;
    setFixedSize(NowPlayingPainter::size(family_));
    update();
}

void NowPlayingWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, rect(), family_);
    if (hasFocus()) {
        // The keyboard focus, so Enter and the Menu key have a visible target.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The rectangle is inset by 1 because the 2-wide pen is centred on its path: it then
        // covers 0 to 2 from the edge and is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 21, 21);
    }
}

void NowPlayingWindow::openTrack() {
    if (const auto url = entry().widgetURL()) openURL_(*url);
}

QMenu* NowPlayingWindow::openContextMenu(const QPoint& globalPosition) {
    // A menu still on screen is returned as it is, without moving to the new position. A closed
    // one deletes itself and the QPointer turns null, so the next call builds a new menu.
    if (menu_ && menu_->isVisible()) return menu_;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* sizes = new QActionGroup(menu);
    const auto addSize = [&](WidgetFamily family, const std::string& title) {
        auto* action = menu->addAction(QString::fromStdString(title));
        action->setCheckable(true);
        action->setChecked(family == family_);
        sizes->addAction(action);
        connect(action, &QAction::triggered, this, [this, family] {
            // A click on the size already ticked still triggers the action, so it is dropped here
            // and not reported as a choice.
            if (family == family_) return;
            setFamily(family);
            // Runs after the resize, so the callback already sees the new family and size. Calling
            // setFamily directly does not reach it.
            if (onFamilyChosen) onFamilyChosen(family);
        });
    };
    addSize(WidgetFamily::small, platform::localized("widget.nowPlaying.menu.small", "Small",
                                                     "Context menu of the widget: the small size"));
    addSize(WidgetFamily::medium, platform::localized("widget.nowPlaying.menu.medium", "Medium",
                                                      "Context menu of the widget: the medium size"));
    menu->addSeparator();
    auto* open = menu->addAction(
        QString::fromStdString(platform::localized("widget.nowPlaying.menu.open", "Open in Orvell",
                                                   "Context menu of the widget: shows the track in Orvell")));
    open->setEnabled(entry().widgetURL().has_value());
    connect(open, &QAction::triggered, this, &NowPlayingWindow::openTrack);
    auto* close = menu->addAction(QString::fromStdString(platform::localized(
        "widget.nowPlaying.menu.close", "Close Widget", "Context menu of the widget: closes it")));
    connect(close, &QAction::triggered, this, &QWidget::close);
    menu_ = menu;
    menu->popup(globalPosition);
    return menu;
}

void NowPlayingWindow::contextMenuEvent(QContextMenuEvent* event) {
    openContextMenu(event->globalPos());
}

void NowPlayingWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        openTrack();
        return;
    case Qt::Key_Menu:
        openContextMenu(mapToGlobal(rect().center()));
        return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            openContextMenu(mapToGlobal(rect().center()));
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void NowPlayingWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position().toPoint();
    dragged_ = false;
}

void NowPlayingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return;
    const auto moved = event->position().toPoint() - *pressedAt_;
    // Small shifts of the hand still count as a click. Once a drag has begun the threshold no
    // longer applies, so the window follows even the smallest step.
    if (!dragged_ && moved.manhattanLength() < QApplication::startDragDistance()) return;
    if (!dragged_) {
        dragged_ = true;
        // The window manager moves the window where it can (Wayland allows nothing else).
        if (windowHandle() && windowHandle()->startSystemMove()) {
            // With the press point gone, later moves are ignored here and the release does not
            // count as a click.
            pressedAt_.reset();
            return;
        }
    }
    // Positions are relative to the window, so moving it brings the pointer back over the press
    // point and the next event yields only the new step. Pressed at (50, 50) and now at (90, 80),
    // the window shifts by (40, 30).
    move(pos() + moved);
}

void NowPlayingWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return QWidget::mouseReleaseEvent(event);
    pressedAt_.reset();
    if (!dragged_) openTrack();
}

void NowPlayingWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Placing the window before it is shown is not reported.
    if (isVisible() && onMoved) onMoved(pos());
}

} // namespace orvell
