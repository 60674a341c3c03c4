#pragma once

#include "core/widget/NowPlayingEntry.h"
#include "core/widget/WidgetFamily.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/widget/NowPlayingPainter.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvell {

// The Now Playing widget on the desktop: a frameless window that stays below other windows where
// the window manager allows. A click (or Enter) opens the track in the application; dragging
// moves the widget; the context menu (right click, the Menu key or Shift+F10) switches between
// the small and the medium size.
class NowPlayingWindow final : public QWidget {
public:
    NowPlayingWindow(WidgetFamily family, plintha::UrlOpener openURL, QWidget* parent = nullptr);

    void setEntry(NowPlayingEntry entry);
    const NowPlayingEntry& entry() const { return painter_.entry(); }

    void setFamily(WidgetFamily family);
    WidgetFamily family() const { return family_; }

    // Called after the user chose another size.
    std::function<void(WidgetFamily)> onFamilyChosen;
    // Called with the widget's new place whenever it has moved while shown.
    std::function<void(QPoint)> onMoved;

    // Opens the context menu without blocking; for keyboard and pointer alike.
    QMenu* openContextMenu(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void openTrack();

    WidgetFamily family_;
    plintha::UrlOpener openURL_;
    NowPlayingPainter painter_;
    QPointer<QMenu> menu_;
    // Where a press began, relative to the window, while the left button is down.
    std::optional<QPoint> pressedAt_;
    bool dragged_ = false;
};

} // namespace orvell
