#pragma once

#include <QWidget>

namespace orvell {

// "✦ What's New in <name>" above "Version <version>", read by assistive technologies as one
// element.
class ChangelogWindowHeader : public QWidget {
public:
    ChangelogWindowHeader(const QString& appName, const QString& appVersion, QWidget* parent = nullptr);
};

} // namespace orvell
