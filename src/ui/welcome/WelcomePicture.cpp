/*
 * Paints one of four small illustrations of the application, chosen by the widget's kind, entirely
 * from shapes and without image files or real text. `paintEvent` clips to a rounded frame, maps a
 * fixed canvas onto the widget and turns the pen off; the scene function then paints back to
 * front, starting with the desktop. The scenes share small helpers for bars, covers, shadows and
 * windows. These leave their own brush set on the painter, so a caller sets its brush again before
 * drawing a shape of its own.
 */
#include "ui/welcome/WelcomePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvell {

namespace {

// Every drawing is made on this canvas and scaled to fill the widget.
constexpr qreal canvasWidth = 320;
// Both sizes are `qreal`, so dividing the widget's integer size by them in `paintEvent` keeps the
// fraction.
constexpr qreal canvasHeight = 200;

// The shared palette: `ink` for main text, `faint` for secondary text and rules, `paper` for
// window and menu surfaces, `accent` for selections, switches and buttons.
const QColor ink(60, 64, 80);
const QColor faint(200, 204, 214);
const QColor paper(250, 250, 252);
const QColor sidebarGrey(236, 237, 241);
const QColor accent(52, 120, 246);

// A line of text, drawn as a rounded bar.
void textBar(QPainter& painter, qreal x, qreal y, qreal width, const QColor& color = faint,
             qreal height = 5) {
    painter.setBrush(color);
    // A radius of half the height makes the ends fully round: a bar 5 high gets corners of 2.5.
    painter.drawRoundedRect(QRectF(x, y, width, height), height / 2, height / 2);
}

// A small album cover: a warm gradient with a disc.
void cover(QPainter& painter, const QRectF& area, int hue) {
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor::fromHsv(hue, 150, 240));
    // The second hue lies 40 degrees further on and wraps, because hues end at 359: 330 becomes
    // 370 % 360 = 10.
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 150));
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, 2, 2);
    painter.setBrush(QColor(30, 26, 40, 170));
    // The disc grows with the cover: a width of 60 gives a radius of 16.8. Its colour is
    // translucent, so the gradient shows through.
    const qreal radius = area.width() * 0.28;
    painter.drawEllipse(area.center(), radius, radius);
}

// The path starts at the lower tip, curves up the left side to the notch and returns down the
// right side with mirrored control points. For size 4 the tip lies 1.8 below the centre and the
// notch 1 above it.
void heart(QPainter& painter, const QPointF& centre, qreal size, const QColor& color) {
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() + size * 0.45);
    path.cubicTo(centre.x() - size, centre.y() - size * 0.2, centre.x() - size * 0.4, centre.y() - size * 0.8,
                 centre.x(), centre.y() - size * 0.25);
    path.cubicTo(centre.x() + size * 0.4, centre.y() - size * 0.8, centre.x() + size, centre.y() - size * 0.2,
                 centre.x(), centre.y() + size * 0.45);
    painter.setBrush(color);
    painter.drawPath(path);
}

// A surface above the desktop, with its shadow.
void raised(QPainter& painter, const QRectF& area, qreal radius, const QBrush& fill) {
    // The shadow is the same shape moved down by 3 and drawn first, so the surface covers all but
    // a strip along its lower edge.
    painter.setBrush(QColor(0, 0, 0, 55));
    painter.drawRoundedRect(area.translated(0, 3), radius, radius);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
}

void desktop(QPainter& painter) {
    // The gradient runs from corner to corner of the canvas. Every scene calls this first, since
    // it paints over the whole canvas.
    QLinearGradient sky(0, 0, canvasWidth, canvasHeight);
    sky.setColorAt(0, QColor(92, 148, 230));
    sky.setColorAt(1, QColor(58, 86, 170));
    painter.fillRect(QRectF(0, 0, canvasWidth, canvasHeight), sky);
}

// A window with a title bar; gives the rectangle below the title bar.
QRectF window(QPainter& painter, const QRectF& frame) {
    raised(painter, frame, 6, paper);
    painter.setBrush(QColor(228, 229, 234));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(frame.x(), frame.y(), frame.width(), 16), 6, 6);
    // Squares off the lower half of the bar, so that only its top corners are round and it meets
    // the content in a straight line.
    bar.addRect(QRectF(frame.x(), frame.y() + 8, frame.width(), 8));
    // The two shapes overlap, and a path's default odd-even rule would leave the overlap
    // unpainted. `simplified()` merges them into one outline.
    painter.drawPath(bar.simplified());
    textBar(painter, frame.center().x() - 18, frame.y() + 6, 36, QColor(150, 154, 166), 4);
    painter.setBrush(QColor(150, 154, 166));
    painter.drawEllipse(QPointF(frame.right() - 9, frame.y() + 8), 3, 3);
    // For the frame (14, 14, 292, 172) this gives (14, 30, 292, 156): the top moves down by 16 and
    // the bottom edge stays at 186.
    return QRectF(frame.x(), frame.y() + 16, frame.width(), frame.height() - 16);
}

void trayMenu(QPainter& painter) {
    desktop(painter);
    painter.setBrush(QColor(24, 26, 34, 220));
    painter.drawRect(QRectF(0, 0, canvasWidth, 16));
    textBar(painter, 8, 5.5, 28, QColor(220, 222, 230), 5);
    for (int icon = 0; icon < 3; ++icon) {
        painter.setBrush(QColor(200, 204, 214));
        // Placed from the right edge inwards, with centres at x = 306, 290 and 274. The
        // application's icon follows at 258, the next step of 16.
        painter.drawEllipse(QPointF(canvasWidth - 14 - icon * 16, 8), 3.5, 3.5);
    }
    // The application's icon, pressed, with its menu open below it.
    const QPointF icon(canvasWidth - 62, 8);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawRoundedRect(QRectF(icon.x() - 7, 1, 14, 14), 3, 3);
    painter.setBrush(Qt::white);
    painter.drawEllipse(icon, 4, 4);
    // The menu spans x = 150 to 300, so it hangs below the icon at 258, and it ends at y = 192,
    // just inside the canvas.
    const QRectF menu(150, 20, 150, 172);
    raised(painter, menu, 6, paper);
    textBar(painter, menu.x() + 10, menu.y() + 11, 64, ink);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(menu.right() - 30, menu.y() + 8, 20, 11), 5.5, 5.5);
    painter.setBrush(Qt::white);
    // The knob sits at the right end, so the switch looks turned on. The track is 11 high and the
    // knob 8 across, which leaves 1.5 around it above, below and to the right.
    painter.drawEllipse(QPointF(menu.right() - 15.5, menu.y() + 13.5), 4, 4);
    painter.setBrush(faint);
    painter.drawRect(QRectF(menu.x() + 8, menu.y() + 28, menu.width() - 16, 1));
    for (int track = 0; track < 4; ++track) {
        // The rows start at y = 56, 82, 108 and 134. The last cover ends at 152, above the rule at
        // 162.
        const qreal y = menu.y() + 36 + track * 26;
        if (track == 0) {
            // The accent colour at low opacity marks the first track. It is drawn before the cover
            // and text so that they lie on top.
            painter.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 40));
            painter.drawRoundedRect(QRectF(menu.x() + 4, y - 3, menu.width() - 8, 24), 4, 4);
        }
        cover(painter, QRectF(menu.x() + 10, y, 18, 18), 20 + track * 70);
        // The first line shrinks from 70 to 52 and the second grows from 46 to 61 down the list,
        // so the rows do not look copied.
        textBar(painter, menu.x() + 34, y + 3, 70 - track * 6, ink);
        textBar(painter, menu.x() + 34, y + 11, 46 + track * 5);
    }
    painter.setBrush(faint);
    painter.drawRect(QRectF(menu.x() + 8, menu.y() + 142, menu.width() - 16, 1));
    textBar(painter, menu.x() + 10, menu.y() + 150, 52, ink);
    textBar(painter, menu.x() + 10, menu.y() + 160, 40, ink);
}

void historyWindow(QPainter& painter) {
    desktop(painter);
    const auto content = window(painter, QRectF(14, 14, 292, 172));
    painter.setBrush(sidebarGrey);
    // Stops 6 above the bottom, the corner radius of the window, so that this square panel does
    // not stick out of the rounded corner.
    painter.drawRect(QRectF(content.x(), content.y(), 56, content.height() - 6));
    textBar(painter, content.x() + 6, content.y() + 8, 44, Qt::white, 9);
    for (int filter = 0; filter < 4; ++filter)
        textBar(painter, content.x() + 6, content.y() + 26 + filter * 14, 30 + (filter % 2) * 10);
    const qreal tableX = content.x() + 60;
    const qreal tableWidth = 148;
    for (int row = 0; row < 12; ++row) {
        // Twelve rows in steps of 12.5 put the first at y = 34 and the last at 171.5, above the
        // window's bottom edge at 186.
        const qreal y = content.y() + 4 + row * 12.5;
        // The third row is the selected one. The others alternate between a light stripe and bare
        // paper.
        if (row == 2) {
            painter.setBrush(accent);
            painter.drawRect(QRectF(tableX, y - 2, tableWidth, 11));
        } else if (row % 2 == 1) {
            painter.setBrush(QColor(244, 245, 248));
            painter.drawRect(QRectF(tableX, y - 2, tableWidth, 11));
        }
        // Dark text would be hard to see on the accent colour, so the selected row is written in
        // white in all three columns.
        const QColor text = row == 2 ? QColor(Qt::white) : ink;
        // Rows 0, 4 and 8 get a heart, so it never falls on the selected row 2.
        if (row % 4 == 0) heart(painter, QPointF(tableX + 6, y + 3), 4, QColor(230, 60, 80));
        // `(row * 7) % 14` is 0 for even rows and 7 for odd ones, so the widths alternate between
        // 38 and 31.
        textBar(painter, tableX + 14, y + 1, 38 - (row * 7) % 14, text, 4);
        textBar(painter, tableX + 60, y + 1, 30, row == 2 ? text : faint, 4);
        textBar(painter, tableX + 104, y + 1, 34, row == 2 ? text : faint, 4);
    }
    // The inspector starts at x = 306 - 82 = 224, while the table ends at 74 + 148 = 222. A change
    // to either width has to keep them apart.
    const QRectF inspector(content.right() - 82, content.y(), 82, content.height() - 6);
    painter.setBrush(QColor(246, 240, 244));
    painter.drawRect(inspector);
    // A cover 60 wide with 11 on each side fills the inspector's width of 82.
    cover(painter, QRectF(inspector.x() + 11, inspector.y() + 8, 60, 60), 330);
    textBar(painter, inspector.x() + 16, inspector.y() + 76, 50, ink);
    textBar(painter, inspector.x() + 22, inspector.y() + 86, 38);
    for (int channel = 0; channel < 3; ++channel) {
        const qreal y = inspector.y() + 102 + channel * 12;
        painter.setBrush(channel == 0 ? accent : faint);
        painter.drawEllipse(QPointF(inspector.x() + 10, y + 2), 2.5, 2.5);
        textBar(painter, inspector.x() + 16, y, 30, ink, 4);
        textBar(painter, inspector.x() + 54, y, 20, accent, 4);
    }
}

void channelsWindow(QPainter& painter) {
    desktop(painter);
    const auto content = window(painter, QRectF(14, 14, 292, 172));
    painter.setBrush(sidebarGrey);
    painter.drawRect(QRectF(content.x(), content.y(), 96, content.height() - 6));
    const QColor channelColours[] = {QColor(213, 16, 7), QColor(53, 53, 53), QColor(17, 133, 254),
                                     QColor(99, 100, 255), QColor(30, 215, 96)};
    // The bound must match the number of colours above, since the index goes straight into that
    // array.
    for (int channel = 0; channel < 5; ++channel) {
        const qreal y = content.y() + 10 + channel * 20;
        // Index 2 is the selected channel. The pane on the right takes its icon colour from the
        // same index, so change both together.
        if (channel == 2) {
            painter.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 60));
            painter.drawRoundedRect(QRectF(content.x() + 4, y - 4, 88, 17), 4, 4);
        }
        painter.setBrush(channelColours[channel]);
        painter.drawRoundedRect(QRectF(content.x() + 9, y, 10, 10), 3, 3);
        textBar(painter, content.x() + 25, y + 3, 44 - channel * 3, ink, 4);
    }
    painter.setBrush(faint);
    painter.drawEllipse(QPointF(content.x() + 12, content.bottom() - 16), 5, 5);
    painter.drawEllipse(QPointF(content.x() + 26, content.bottom() - 16), 5, 5);

    // The sidebar ends at x = 110 and the pane starts at 124, which leaves a gap of 14.
    const qreal paneX = content.x() + 110;
    painter.setBrush(channelColours[2]);
    painter.drawRoundedRect(QRectF(paneX, content.y() + 10, 20, 20), 5, 5);
    textBar(painter, paneX + 28, content.y() + 13, 60, ink, 6);
    textBar(painter, paneX + 28, content.y() + 23, 40);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(content.right() - 36, content.y() + 13, 22, 12), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(content.right() - 20, content.y() + 19), 4.5, 4.5);
    for (int field = 0; field < 3; ++field) {
        const qreal y = content.y() + 44 + field * 28;
        textBar(painter, paneX, y, 40, ink, 4);
        painter.setBrush(Qt::white);
        // The field's outline is the one place that needs a pen. It is turned off again right
        // after the box, or every later bar and button would get an outline too.
        painter.setPen(QPen(faint, 1));
        painter.drawRoundedRect(QRectF(paneX, y + 8, content.right() - paneX - 12, 13), 3, 3);
        painter.setPen(Qt::NoPen);
        textBar(painter, paneX + 5, y + 12.5, 50 + field * 12, QColor(170, 174, 186), 4);
    }
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(content.right() - 62, content.bottom() - 24, 50, 14), 4, 4);
    // The label is centred: the button is 50 wide and the bar 30, which leaves 10 on each side.
    textBar(painter, content.right() - 52, content.bottom() - 19, 30, Qt::white, 4);
}

void widget(QPainter& painter) {
    desktop(painter);
    // A notification in the corner.
    const QRectF notification(176, 12, 132, 40);
    // Slightly translucent, so a little of the shadow and desktop shows through.
    raised(painter, notification, 8, QColor(250, 250, 252, 240));
    cover(painter, QRectF(notification.x() + 8, notification.y() + 8, 24, 24), 200);
    textBar(painter, notification.x() + 40, notification.y() + 11, 60, ink);
    textBar(painter, notification.x() + 40, notification.y() + 22, 44);
    // The Now Playing widget on the desktop.
    const QRectF card(24, 70, 200, 108);
    // The gradient is given in canvas coordinates, so it has to start and end at the corners of
    // this card to span its full range.
    QLinearGradient glass(card.topLeft(), card.bottomRight());
    glass.setColorAt(0, QColor(44, 40, 64));
    glass.setColorAt(1, QColor(24, 22, 36));
    raised(painter, card, 14, glass);
    // The cover is 80 high in a card of 108, so the same margin of 14 remains above, below and to
    // the left.
    cover(painter, QRectF(card.x() + 14, card.y() + 14, 80, 80), 20);
    textBar(painter, card.x() + 106, card.y() + 20, 46, QColor(150, 200, 255), 4);
    textBar(painter, card.x() + 106, card.y() + 36, 76, Qt::white, 7);
    textBar(painter, card.x() + 106, card.y() + 50, 56, QColor(190, 190, 205));
    textBar(painter, card.x() + 106, card.y() + 60, 64, QColor(140, 140, 160));
    textBar(painter, card.x() + 106, card.y() + 84, 30, QColor(140, 140, 160), 4);
}

} // namespace

WelcomePicture::WelcomePicture(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // The height equals the canvas height. Up to a width of 320 the drawing therefore keeps its
    // own size and is cropped at the sides; beyond that it is enlarged.
    setFixedHeight(200);
    setMinimumWidth(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WelcomePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 8, 8);
    // The clip is set before the transform, so the corner radius of 8 is in widget units and does
    // not grow with the drawing.
    painter.setClipPath(frame);
    // The larger ratio fills the widget without gaps and crops the rest. At 640 by 200 the ratios
    // are 2 and 1, so the scale is 2, the drawing is 640 by 400, and 100 is cut off at the top and
    // at the bottom.
    const qreal scale = std::max(width() / canvasWidth, height() / canvasHeight);
    // Centres the drawing with an offset in widget units, so it has to come before the scaling;
    // after it, the offset would be multiplied by the scale. The offset is negative on the cropped
    // side, here (200 - 400) / 2 = -100.
    painter.translate((width() - canvasWidth * scale) / 2, (height() - canvasHeight * scale) / 2);
    painter.scale(scale, scale);
    // The helpers set brushes but no pen, so they rely on this line to draw shapes without
    // outlines.
    painter.setPen(Qt::NoPen);
    switch (kind_) {
    case Kind::trayMenu:
        trayMenu(painter);
        break;
    case Kind::historyWindow:
        historyWindow(painter);
        break;
    case Kind::channelsWindow:
        channelsWindow(painter);
        break;
    case Kind::widget:
        widget(painter);
        break;
    }
}

} // namespace orvell
