/*
 * Stacks the release notes' text above an optional button. The constructor adds the button only
 * when it is given an action, and the stretch at the end takes the spare height, so both stay at
 * the top. The default caption is a static function, which a caller can use before any widget of
 * this type exists.
 */
#include "ui/updates/ChangelogDocumentContent.h"

#include "platform/l10n/Localized.h"
#include "ui/updates/ChangelogRichText.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {

QString ChangelogDocumentContent::defaultFullReleaseNotesLabel() {
    TollvaneUIResources::ensureLoaded();
    return QString::fromStdString(platform::localized(
        "changelog.action.viewFullReleaseNotes", "View Full Release Notes",
        "Button under the release notes that opens all of them. Applications may give their own text."));
}

ChangelogDocumentContent::ChangelogDocumentContent(const ChangelogDocument& document,
                                                   const QString& fullReleaseNotesLabel,
                                                   std::function<void()> openFullReleaseNotes,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName("changelogDocumentContent");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new ChangelogRichText(document.markdown, this));
    if (openFullReleaseNotes) {
        auto* button = new QPushButton(fullReleaseNotesLabel, this);
        button->setObjectName("changelogFullReleaseNotes");
        // The check for an action has to come before this move, which empties the parameter into
        // the lambda. The connection ends with this widget, its context object.
        connect(button, &QPushButton::clicked, this, [open = std::move(openFullReleaseNotes)] { open(); });
        layout->addWidget(button, 0, Qt::AlignLeading);
    }
    layout->addStretch();
}

} // namespace orvell
