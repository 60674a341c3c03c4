#pragma once

#include "core/updates/ChangelogDocument.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace orvell {

// The release notes' text and, when there is an action for the full release notes, a button under
// it, 20 pixels apart at the leading edge. Scrolls with whatever holds it.
class ChangelogDocumentContent : public QWidget {
public:
    ChangelogDocumentContent(const ChangelogDocument& document, const QString& fullReleaseNotesLabel,
                             std::function<void()> openFullReleaseNotes, QWidget* parent = nullptr);

    // "View Full Release Notes", in the program's language.
    static QString defaultFullReleaseNotesLabel();
};

} // namespace orvell
