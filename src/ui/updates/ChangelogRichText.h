#pragma once

#include <QTextBrowser>

#include <string>
#include <string_view>

namespace orvell {

// Release notes read as CommonMark and styled after GitHub's rendering, selectable by mouse and
// keyboard. As tall as its text at the width it is given: whatever holds it does the scrolling.
class ChangelogRichText : public QTextBrowser {
public:
    explicit ChangelogRichText(std::string_view markdown, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void render();

    std::string markdown_;
};

} // namespace orvell
