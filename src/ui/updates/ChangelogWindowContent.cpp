/*
 * Lays out the inside of the release-notes window: the icon column on the left and, in the
 * remaining width, a painted panel that stacks header, notes and footer. Everything is built once
 * in the constructor from the given document. Later state reaches the footer alone, through
 * render().
 */
#include "ui/updates/ChangelogWindowContent.h"

#include "ui/updates/ChangelogAppIcon.h"
#include "ui/updates/ChangelogDocumentContent.h"
#include "ui/updates/ChangelogWindowFooter.h"
#include "ui/updates/ChangelogWindowHeader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvell {

namespace {

// The panel on the control background, rounded. Its outline of 16 is stroked 20 wide in the window
// colour over a clip of 15, so what shows is the panel 10 in from its edges with corners of 6.
class ChangelogPanel : public QWidget {
public:
    explicit ChangelogPanel(QWidget* parent) : QWidget(parent) { setObjectName("changelogPanel"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        // A panel of 400 by 600 is filled from (10, 10) over 380 by 580. The panel's layout
        // margins are also 10, so its children stay inside the filled area; change both together.
        panel.addRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 6, 6);
        painter.fillPath(panel, palette().color(QPalette::Base));
    }
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QScrollArea* documentScrollArea(const ChangelogDocument& document, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("changelogScrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the notes does not depend on how long they are.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No link is passed here because the footer carries the one to the full notes.
    auto* content =
        new ChangelogDocumentContent(document, ChangelogDocumentContent::defaultFullReleaseNotesLabel(), {});
    content->setContentsMargins(24, 0, 24, 0);
    scroll->setWidget(content);
    // Both fills are off so that the panel's own background shows through. This has to follow
    // setWidget(), which turns the content's automatic fill on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

ChangelogWindowContent::ChangelogWindowContent(const QString& appName, const QString& appVersion,
                                               const QIcon& appIcon, const ChangelogDocument& document,
                                               const std::optional<std::string>& fullReleaseNotesURL,
                                               std::function<void()> markAsRead, QWidget* parent)
    : QWidget(parent) {
    setObjectName("changelogContent");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* panel = new ChangelogPanel(this);
    // Created first but shown last: the order on screen comes from the addWidget() calls below.
    footer_ = new ChangelogWindowFooter(fullReleaseNotesURL, std::move(markAsRead), panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 10, 10, 10);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(new ChangelogWindowHeader(appName, appVersion, panel));
    panelLayout->addWidget(divider(panel));
    auto* scrollRow = new QVBoxLayout;
    scrollRow->setContentsMargins(4, 8, 4, 8);
    scrollRow->addWidget(documentScrollArea(document, panel));
    // The stretch of 1 gives the notes the height that header, dividers and footer leave over.
    panelLayout->addLayout(scrollRow, 1);
    panelLayout->addWidget(divider(panel));
    panelLayout->addWidget(footer_);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ChangelogAppIcon(appName, appIcon, this));
    root->addWidget(panel, 1);
}

void ChangelogWindowContent::render(const ChangelogWindowPresentation& presentation) {
    footer_->render(presentation);
}

} // namespace orvell
