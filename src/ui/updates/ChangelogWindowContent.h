#pragma once

#include "core/features/changelogwindow/ChangelogWindowPresentation.h"
#include "core/updates/ChangelogDocument.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace orvell {

class ChangelogWindowFooter;

// What the release-notes window holds: the icon column beside a rounded panel of the header, the
// scrolling notes and the footer, separated by dividers.
class ChangelogWindowContent : public QWidget {
public:
    ChangelogWindowContent(const QString& appName, const QString& appVersion, const QIcon& appIcon,
                           const ChangelogDocument& document,
                           const std::optional<std::string>& fullReleaseNotesURL,
                           std::function<void()> markAsRead, QWidget* parent = nullptr);

    void render(const ChangelogWindowPresentation& presentation);

private:
    ChangelogWindowFooter* footer_;
};

} // namespace orvell
