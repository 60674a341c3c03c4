#pragma once

#include <QWidget>

class QPainter;

namespace orvell {

// The picture above a Welcome column: a small drawing of the feature on a desktop, scaled to fill
// the column's width at 200 pixels high (cropped, its proportions kept) in a rounded frame.
class WelcomePicture : public QWidget {
public:
    enum class Kind { trayMenu, historyWindow, channelsWindow, widget };

    explicit WelcomePicture(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace orvell
