#pragma once

#include "core/updates/ChangelogDocument.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace orvell {

class ChangelogWindowPresentation;

// The release-notes window: the application icon beside a panel with the header, the notes and a
// footer with the link to the full history and "Mark as read" (Return).
class ChangelogWindow : public QDialog {
public:
    static constexpr int width = 650;
    static constexpr int height = 600;

    ChangelogWindow(const QString& appName, const QString& appVersion, const QIcon& appIcon,
                    const ChangelogDocument& document, std::optional<std::string> fullReleaseNotesURL,
                    ChangelogWindowPresentation& presentation);

    // Called however the window closes: its close button, Escape or a successful "Mark as read".
    void onClosed(std::function<void()> closed) { closed_ = std::move(closed); }

private:
    void render();

    ChangelogWindowPresentation& presentation_;
    QLabel* failure_;
    QPushButton* markAsRead_;
    std::function<void()> closed_ = [] {};
};

} // namespace orvell
