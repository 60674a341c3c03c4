/*
 * Builds the row below the notes and keeps it in step with the mark. The constructor makes the
 * optional link, the failure line and the default button, all with their final texts. render()
 * then only toggles what depends on the state: whether the failure line is visible, the button's
 * label and its running indicator.
 */
#include "ui/updates/ChangelogWindowFooter.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/ProgressButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace orvell {

namespace {

QString text(std::string value) {
    return QString::fromStdString(value);
}

QPushButton* moreReleaseNotes(const std::string& url, QWidget* parent) {
    auto* more = new QPushButton(
        text(platform::localized("changelog.footer.moreReleaseNotes", "More release notes \u2026",
                                 "Link to the full release notes on the web site.")),
        parent);
    more->setObjectName("changelogMore");
    more->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Return from "Mark as read".
    more->setAutoDefault(false);
    more->setCursor(Qt::PointingHandCursor);
    auto palette = more->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    more->setPalette(palette);
    // The URL is copied into the handler, which outlives the constructor's reference. The opener
    // is looked up at each click, not when the button is made.
    QObject::connect(more, &QPushButton::clicked, more,
                     [url] { platform::dependency<plintha::UrlOpenerKey>()(url); });
    return more;
}

} // namespace

ChangelogWindowFooter::ChangelogWindowFooter(const std::optional<std::string>& fullReleaseNotesURL,
                                             std::function<void()> markAsRead, QWidget* parent)
    : QWidget(parent), failure_(new QLabel(this)),
      markAsReadText_(
          text(platform::localized("changelog.footer.action.markAsRead", "Mark as read",
                                   "Button that acknowledges the release notes and closes them."))) {
    setObjectName("changelogFooter");
    // Made in the body, not in the initializer list: markAsReadText_ is declared after markAsRead_
    // and would not be initialized yet.
    markAsRead_ = new plintha::ProgressButton(markAsReadText_, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    if (fullReleaseNotesURL) layout->addWidget(moreReleaseNotes(*fullReleaseNotesURL, this));
    // Takes the free width while the failure line is hidden, which keeps the button at the
    // trailing edge also without a link. Once visible, the failure line has the larger stretch
    // factor and gets that width.
    layout->addStretch();

    failure_->setObjectName("changelogFailure");
    failure_->setText(text(platform::localized("changelog.footer.markReadFailure",
                                               "Couldn't mark this release as read. Try again.",
                                               "Shown when the release notes could not be marked as read.")));
    failure_->setWordWrap(true);
    auto palette = failure_->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    failure_->setPalette(palette);
    auto font = failure_->font();
    // Scaled from the current font: 13 points become 10.
    font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
    failure_->setFont(font);
    failure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    failure_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(failure_, 1);

    markAsRead_->setObjectName("changelogMarkAsRead");
    // Set apart from the text, which render() empties while the mark runs; the button keeps its
    // name for assistive technologies.
    markAsRead_->setAccessibleName(markAsReadText_);
    // The size of its label, at least 88 wide, also while the indicator stands in for it.
    markAsRead_->setMinimumWidth(std::max(88, markAsRead_->sizeHint().width()));
    // Width and height are measured here while the label is still set: a hint 70 wide gives 88,
    // one 120 wide stays 120. Measured after render() has emptied the text, they could come out
    // smaller.
    markAsRead_->setFixedHeight(markAsRead_->sizeHint().height());
    markAsRead_->setDefault(true);
    markAsRead_->setAutoDefault(true);
    // Prominent: drawn in the accent colour.
    auto prominent = markAsRead_->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    markAsRead_->setPalette(prominent);
    connect(markAsRead_, &QPushButton::clicked, this, [markAsRead = std::move(markAsRead)] { markAsRead(); });
    layout->addWidget(markAsRead_);
}

void ChangelogWindowFooter::render(const ChangelogWindowPresentation& presentation) {
    failure_->setVisible(presentation.acknowledgementFailed);
    // While the mark runs the indicator stands in for the label; the width stays.
    markAsRead_->setText(presentation.isAcknowledging ? QString() : markAsReadText_);
    markAsRead_->setRunning(presentation.isAcknowledging);
}

} // namespace orvell
