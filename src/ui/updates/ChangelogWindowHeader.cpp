/*
 * Builds the centred title row, a symbol beside the title, with the version below it. Both texts
 * are localized patterns filled with the given name and version. They are also joined into the
 * accessible name of the whole header, and nothing changes after construction.
 */
#include "ui/updates/ChangelogWindowHeader.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/shared/Symbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvell {

namespace {

// The title-2 size of the desktop's text styles: 17 points beside a 13-point body.
constexpr double title2Scale = 17.0 / 13.0;

} // namespace

ChangelogWindowHeader::ChangelogWindowHeader(const QString& appName, const QString& appVersion,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("changelogHeader");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(4);

    auto titleFont = font();
    // Relative to the widget's own font, so the title follows the desktop's text size: 13 points
    // become 17, and 26 become 34.
    titleFont.setPointSizeF(titleFont.pointSizeF() * title2Scale);
    auto* sparkles = new plintha::Symbol("sparkles", this);
    sparkles->setObjectName("changelogSparkles");
    // The symbol gets its copy of the font before the weight is changed below, so only the title
    // is semibold.
    sparkles->setFont(titleFont);
    auto palette = sparkles->palette();
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0x95, 0x00));
    sparkles->setPalette(palette);

    const auto title = QString::fromStdString(platform::localized(
        "changelog.header.whatsNew", "What's New in {}",
        "Title of the release notes window. {}: the application name.", appName.toStdString()));
    auto* titleLabel = new plintha::PlainTextLabel(title, this);
    titleLabel->setObjectName("changelogTitle");
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);

    const auto version = QString::fromStdString(
        platform::localized("changelog.header.version", "Version {}",
                            "Subtitle of the release notes window. {}: the version shown to the user.",
                            appVersion.toStdString()));
    auto* versionLabel = new plintha::PlainTextLabel(version, this);
    versionLabel->setObjectName("changelogVersion");
    versionLabel->setForegroundRole(QPalette::PlaceholderText);

    auto* titleRow = new QHBoxLayout;
    // This stretch and the one after the title share the free width equally, which centres symbol
    // and title as a pair.
    titleRow->addStretch();
    titleRow->addWidget(sparkles, 0, Qt::AlignVCenter);
    titleRow->addWidget(titleLabel, 0, Qt::AlignVCenter);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    layout->addWidget(versionLabel, 0, Qt::AlignHCenter);

    // For the name Orvell and version 2.0 the English text reads "What's New in Orvell, Version
    // 2.0".
    setAccessibleName(title + ", " + version);
}

} // namespace orvell
