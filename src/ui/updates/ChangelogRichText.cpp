/*
 * Turns Markdown into HTML and shows it in a text browser that reports its full height to the
 * surrounding layout instead of scrolling. The Markdown is kept because a font or palette change
 * renders it again. Rendering and resizing both announce new geometry, so that the layout asks for
 * the height anew.
 */
#include "ui/updates/ChangelogRichText.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/Markdown.h"
#include "ui/shared/MarkdownTheme.h"

#include <QEvent>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace orvell {

ChangelogRichText::ChangelogRichText(std::string_view markdown, QWidget* parent)
    : QTextBrowser(parent), markdown_(markdown) {
    setObjectName("changelogNotes");
    // Keeps the browser from loading a clicked link into itself; the click is still signalled and
    // goes to the URL opener below.
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    auto policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    policy.setVerticalPolicy(QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        platform::dependency<plintha::UrlOpenerKey>()(url.toString(QUrl::FullyEncoded).toStdString());
    });
    render();
}

int ChangelogRichText::heightForWidth(int width) const {
    // Measures on a copy, since setting the width on the shown document would lay that out anew.
    // The frame is taken off both sides and added back to the height, and 100.2 rounds up to 101
    // so that the last line is not cut.
    const std::unique_ptr<QTextDocument> laidOut(document()->clone());
    laidOut->setTextWidth(width - 2 * frameWidth());
    return static_cast<int>(std::ceil(laidOut->size().height())) + 2 * frameWidth();
}

QSize ChangelogRichText::sizeHint() const {
    const int width = QTextBrowser::sizeHint().width();
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

void ChangelogRichText::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) render();
}

void ChangelogRichText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

// Without scroll bars of its own, the wheel belongs to the scroll area around it.
void ChangelogRichText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void ChangelogRichText::render() {
    // Lists indented by two letters' width, as GitHub's are, rather than Qt's 40 pixels.
    document()->setIndentWidth(2 * fontMetrics().height());
    // Has to precede setHtml, as Qt applies the default style sheet only while it reads HTML in.
    document()->setDefaultStyleSheet(plintha::MarkdownTheme::gitHub(font(), palette()));
    setHtml(QString::fromStdString(plintha::Markdown::commonMarkHtml(markdown_)));
    updateGeometry();
}

} // namespace orvell
