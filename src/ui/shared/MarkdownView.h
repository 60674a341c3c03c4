#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <string_view>

namespace plintha {

// Read-only Markdown in the basicEnhanced theme. Relative link targets are resolved against
// `baseUrl` and relative image references against `imageBaseUrl`; activating a link opens it
// with the desktop's handler. For localised Markdown pass platform::localized(...) as the text.
class MarkdownView : public QTextBrowser {
public:
    explicit MarkdownView(QWidget* parent = nullptr);

    void setMarkdown(std::string_view markdown, const QUrl& baseUrl = {}, const QUrl& imageBaseUrl = {});

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    std::string markdown_;
    QUrl baseUrl_;
    QUrl imageBaseUrl_;
};

} // namespace plintha
