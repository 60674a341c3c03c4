#pragma once

#include "core/features/changelogwindow/ChangelogWindowPresentation.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace plintha {
class ProgressButton;
}

namespace orvell {

// The link to the full release notes when there is one, the failure line after a failed mark and
// "Mark as read", the default button (Return).
class ChangelogWindowFooter : public QWidget {
public:
    ChangelogWindowFooter(const std::optional<std::string>& fullReleaseNotesURL,
                          std::function<void()> markAsRead, QWidget* parent = nullptr);

    void render(const ChangelogWindowPresentation& presentation);

private:
    QLabel* failure_;
    plintha::ProgressButton* markAsRead_;
    QString markAsReadText_;
};

} // namespace orvell
