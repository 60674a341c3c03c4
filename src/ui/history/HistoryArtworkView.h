#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace orvell {

// The inspected listen's artwork: a rounded square as wide as it is given, on the control
// background, with the picture fitted whole inside it, or the music-note symbol while there is
// none. A corner widget (the like button) sits inset in its bottom-trailing corner.
class HistoryArtworkView : public QWidget {
public:
    explicit HistoryArtworkView(QWidget* parent = nullptr);

    // A null pixmap shows the placeholder.
    void setArtwork(const QPixmap& artwork);
    const QPixmap& artwork() const { return artwork_; }
    void setCornerWidget(QWidget* widget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {258, 258}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCornerWidget();

    QPixmap artwork_;
    QWidget* corner_ = nullptr;
};

// The artwork behind the whole inspector: filling `size` (cropped, aspect ratio kept) and blurred
// so that only its colours show through, its edges fading out.
QImage historyArtworkBackdrop(const QPixmap& artwork, const QSize& size);

} // namespace orvell
