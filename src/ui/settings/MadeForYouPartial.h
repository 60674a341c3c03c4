#pragma once

#include <QWidget>

#include <string>

namespace orvell {

// The About tab's footer: the "Made For You" picture as wide as the tab offers, at the height its
// proportions give. A click, or Return or Space while it has the focus, opens the maker's personal
// website with "ref"; a build without that address shows the picture alone.
class MadeForYouPartial : public QWidget {
public:
    explicit MadeForYouPartial(QWidget* parent = nullptr);

    // The address opened, before "ref" is added; empty when the footer links nowhere.
    const std::string& address() const { return address_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open() const;

    std::string address_;
};

} // namespace orvell
