#pragma once

#include <QIcon>
#include <QWidget>

namespace orvell {

// The release-notes window's icon column: the application icon at 64 pixels at its top, or only
// empty space without an icon; always 120 pixels wide plus its margins.
class ChangelogAppIcon : public QWidget {
public:
    static constexpr int columnWidth = 120;

    ChangelogAppIcon(const QString& appName, const QIcon& appIcon, QWidget* parent = nullptr);
};

} // namespace orvell
