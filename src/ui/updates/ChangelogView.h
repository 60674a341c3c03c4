#pragma once

#include "core/updates/ChangelogDocument.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvell {

// Release notes as selectable rich text, for a window of the application's own; with an action,
// a button under the text opens the full release notes (the application decides how).
class ChangelogView : public QWidget {
public:
    // The button reads "View Full Release Notes".
    explicit ChangelogView(const ChangelogDocument& document, std::function<void()> openFullReleaseNotes = {},
                           QWidget* parent = nullptr);
    // The button reads the application's own text.
    ChangelogView(const ChangelogDocument& document, QString fullReleaseNotesLabel,
                  std::function<void()> openFullReleaseNotes, QWidget* parent = nullptr);
};

} // namespace orvell
