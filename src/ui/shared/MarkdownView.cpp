/*
 * Keeps the Markdown source and its two base addresses so that the document can be built again at
 * any time. Both setMarkdown and a font change end in render, which sets the style sheet, converts
 * the text and announces the new size. Link clicks leave through the UrlOpener dependency.
 */
#include "ui/shared/MarkdownView.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/Markdown.h"
#include "ui/shared/MarkdownTheme.h"

#include <QEvent>
#include <QTextDocument>

namespace plintha {

namespace {

// Without a usable base the resolver is empty, and targets stay as written. Otherwise it holds its
// own copy of the base; absolute targets pass through resolution with their own scheme and host.
Markdown::Resolver resolverAgainst(const QUrl& base) {
    if (!base.isValid() || base.isEmpty()) {
        return {};
    }
    return [base](std::string_view target) {
        return base.resolved(QUrl(QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()))))
            .toString(QUrl::FullyEncoded)
            .toStdString();
    };
}

} // namespace

MarkdownView::MarkdownView(QWidget* parent) : QTextBrowser(parent) {
    // Keeps QTextBrowser from loading the target into itself; anchorClicked is still sent.
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    // Reads like the text around it rather than like an input field.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        platform::dependency<UrlOpenerKey>()(url.toString(QUrl::FullyEncoded).toStdString());
    });
}

void MarkdownView::setMarkdown(std::string_view markdown, const QUrl& baseUrl, const QUrl& imageBaseUrl) {
    markdown_ = std::string(markdown);
    baseUrl_ = baseUrl;
    imageBaseUrl_ = imageBaseUrl;
    render();
}

// The width is Qt's usual hint, while the height is that of the laid-out document plus the frame
// on both sides.
QSize MarkdownView::sizeHint() const {
    const auto size = QTextBrowser::sizeHint();
    const auto height = static_cast<int>(document()->size().height()) + 2 * frameWidth();
    return {size.width(), height};
}

void MarkdownView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // The style sheet holds absolute sizes taken from the old font, so the text has to be rendered
    // afresh.
    if (event->type() == QEvent::FontChange) {
        render();
    }
}

void MarkdownView::render() {
    // Must come before setHtml, as Qt applies a default style sheet only to HTML set after it.
    document()->setDefaultStyleSheet(MarkdownTheme::basicEnhanced(font()));
    setHtml(QString::fromStdString(
        Markdown::html(markdown_, resolverAgainst(baseUrl_), resolverAgainst(imageBaseUrl_))));
    // The height in sizeHint depends on the content, so layouts must ask again.
    updateGeometry();
}

} // namespace plintha
