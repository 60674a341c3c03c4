#include "ui/updates/ChangelogAppIcon.h"

#include "platform/l10n/Localized.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvell {

ChangelogAppIcon::ChangelogAppIcon(const QString& appName, const QIcon& appIcon, QWidget* parent)
    : QWidget(parent) {
    setObjectName("changelogAppIconColumn");
    auto* layout = new QVBoxLayout(this);
    // The top margin is measured from the window's top edge where the content runs under the title
    // bar; here the desktop draws the title bar above the content, 28 pixels of it.
    layout->setContentsMargins(8, 55 - 28, 12, 0);
    auto* column = new QWidget(this);
    column->setFixedWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    if (!appIcon.isNull()) {
        auto* icon = new QLabel(column);
        icon->setObjectName("changelogAppIcon");
        icon->setFixedSize(64, 64);
        icon->setPixmap(appIcon.pixmap(64, 64));
        icon->setAccessibleName(QString::fromStdString(platform::localized(
            "accessibility.changelog.appIcon", "{} icon",
            "Accessibility label of the application icon in the release notes window. {}: the application "
            "name.",
            appName.toStdString())));
        stack->addWidget(icon, 0, Qt::AlignHCenter);
    }
    stack->addStretch();
    layout->addWidget(column);
}

} // namespace orvell
