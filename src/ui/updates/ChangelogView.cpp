/*
 * Wraps the notes and their button in a frameless scroll area without a horizontal scroll bar. The
 * shorter constructor passes the default caption on to the longer one, which does the building.
 */
#include "ui/updates/ChangelogView.h"

#include "ui/updates/ChangelogDocumentContent.h"

#include <QStyle>

namespace orvell {

ChangelogView::ChangelogView(const ChangelogDocument& document, std::function<void()> openFullReleaseNotes,
                             QWidget* parent)
    : ChangelogView(document, ChangelogDocumentContent::defaultFullReleaseNotesLabel(),
                    std::move(openFullReleaseNotes), parent) {}

ChangelogView::ChangelogView(const ChangelogDocument& document, QString fullReleaseNotesLabel,
                             std::function<void()> openFullReleaseNotes, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content =
        new ChangelogDocumentContent(document, fullReleaseNotesLabel, std::move(openFullReleaseNotes));
    const int padding = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    content->setContentsMargins(padding, padding, padding, padding);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // Comes after setWidget, which turns background filling on for the widget it takes over; set
    // earlier, this would be undone.
    content->setAutoFillBackground(false);
}

} // namespace orvell
