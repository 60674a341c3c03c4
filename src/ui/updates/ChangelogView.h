#pragma once

#include "core/updates/ChangelogDocument.h"

#include <QScrollArea>
#include <QString>

#include <functional>

namespace orvell {

// Release notes for a window of the application's own: the notes as selectable rich text in a
// vertical scroll area and, with an action, a button under the text that scrolls with it and opens
// the full release notes (the application decides how).
class ChangelogView : public QScrollArea {
public:
    // The button reads "View Full Release Notes".
    explicit ChangelogView(const ChangelogDocument& document, std::function<void()> openFullReleaseNotes = {},
                           QWidget* parent = nullptr);
    // The button reads the application's own text.
    ChangelogView(const ChangelogDocument& document, QString fullReleaseNotesLabel,
                  std::function<void()> openFullReleaseNotes, QWidget* parent = nullptr);
};

} // namespace orvell
