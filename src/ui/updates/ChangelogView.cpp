#include "ui/updates/ChangelogView.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/MarkdownView.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {
namespace {

QString defaultLabel() {
    TollvaneUIResources::ensureLoaded();
    return QString::fromStdString(platform::localized(
        "changelog.action.viewFullReleaseNotes", "View Full Release Notes",
        "Button under the release notes that opens all of them. Applications may give their own text."));
}

} // namespace

ChangelogView::ChangelogView(const ChangelogDocument& document, std::function<void()> openFullReleaseNotes,
                             QWidget* parent)
    : ChangelogView(document, defaultLabel(), std::move(openFullReleaseNotes), parent) {}

ChangelogView::ChangelogView(const ChangelogDocument& document, QString fullReleaseNotesLabel,
                             std::function<void()> openFullReleaseNotes, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* notes = new plintha::MarkdownView(this);
    notes->setObjectName("changelogNotes");
    notes->setFrameShape(QFrame::NoFrame);
    notes->setMarkdown(document.markdown);
    layout->addWidget(notes, 1);
    if (!openFullReleaseNotes) return;
    auto* button = new QPushButton(fullReleaseNotesLabel, this);
    button->setObjectName("changelogFullReleaseNotes");
    connect(button, &QPushButton::clicked, this, [open = std::move(openFullReleaseNotes)] { open(); });
    layout->addWidget(button, 0, Qt::AlignLeading);
}

} // namespace orvell
