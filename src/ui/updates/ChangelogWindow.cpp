#include "ui/updates/ChangelogWindow.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/updates/ChangelogView.h"
#include "ui/updates/ChangelogWindowPresentation.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orvell {
namespace {

QString text(std::string value) {
    return QString::fromStdString(value);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* iconColumn(const QString& appName, const QIcon& appIcon, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setFixedWidth(120);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 55, 12, 0);
    if (!appIcon.isNull()) {
        auto* icon = new QLabel(column);
        icon->setObjectName("changelogAppIcon");
        icon->setPixmap(appIcon.pixmap(64, 64));
        icon->setAccessibleName(text(platform::localized("accessibility.changelog.appIcon", "{} icon",
                                                         "Accessibility label of the application icon in the "
                                                         "release notes window. {}: the application name.",
                                                         appName.toStdString())));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return column;
}

QWidget* header(const QString& appName, const QString& appVersion, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(4);
    auto* title = new plintha::PlainTextLabel(
        text(platform::localized("changelog.header.whatsNew", "What's New in {}",
                                 "Title of the release notes window. {}: the application name.",
                                 appName.toStdString())),
        box);
    title->setObjectName("changelogTitle");
    auto font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* version = new plintha::PlainTextLabel(
        text(platform::localized("changelog.header.version", "Version {}",
                                 "Subtitle of the release notes window. {}: the version shown to the user.",
                                 appVersion.toStdString())),
        box);
    version->setObjectName("changelogVersion");
    version->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

ChangelogWindow::ChangelogWindow(const QString& appName, const QString& appVersion, const QIcon& appIcon,
                                 const ChangelogDocument& document,
                                 std::optional<std::string> fullReleaseNotesURL,
                                 ChangelogWindowPresentation& presentation)
    : presentation_(presentation), failure_(new QLabel(this)), markAsRead_(new QPushButton(this)) {
    TollvaneUIResources::ensureLoaded();
    setObjectName("changelog");
    setWindowTitle(appName);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(width, height);

    auto* notes = new ChangelogView(document, {}, this);
    notes->setContentsMargins(4, 8, 4, 8);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    if (fullReleaseNotesURL) {
        auto* more = new QPushButton(
            text(platform::localized("changelog.footer.moreReleaseNotes", "More release notes \u2026",
                                     "Link to the full release notes on the web site.")),
            this);
        more->setObjectName("changelogMore");
        more->setFlat(true);
        auto palette = more->palette();
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
        more->setPalette(palette);
        more->setAutoDefault(false);
        connect(more, &QPushButton::clicked, this, [url = *fullReleaseNotesURL] {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        });
        footer->addWidget(more);
    }
    footer->addStretch();
    failure_->setObjectName("changelogFailure");
    failure_->setText(text(platform::localized("changelog.footer.markReadFailure",
                                               "Couldn't mark this release as read. Try again.",
                                               "Shown when the release notes could not be marked as read.")));
    failure_->setWordWrap(true);
    failure_->setStyleSheet("color: red;");
    auto font = failure_->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    failure_->setFont(font);
    footer->addWidget(failure_);
    markAsRead_->setObjectName("changelogMarkAsRead");
    const auto markText =
        text(platform::localized("changelog.footer.action.markAsRead", "Mark as read",
                                 "Button that acknowledges the release notes and closes them."));
    markAsRead_->setText(markText);
    markAsRead_->setAccessibleName(markText);
    markAsRead_->setMinimumWidth(88);
    markAsRead_->setDefault(true);
    markAsRead_->setAutoDefault(true);
    connect(markAsRead_, &QPushButton::clicked, this, [this] { presentation_.markAsRead(); });
    footer->addWidget(markAsRead_);

    auto* panel = new QWidget(this);
    panel->setObjectName("changelogPanel");
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 10, 10, 10);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(header(appName, appVersion, panel));
    panelLayout->addWidget(divider(panel));
    panelLayout->addWidget(notes, 1);
    panelLayout->addWidget(divider(panel));
    panelLayout->addLayout(footer);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 10, 10, 10);
    root->setSpacing(0);
    root->addWidget(iconColumn(appName, appIcon, this));
    root->addWidget(panel, 1);

    presentation_.onChanged([this] { render(); });
    connect(this, &QDialog::finished, this, [this] { closed_(); });
    render();
    markAsRead_->setFocus();
}

void ChangelogWindow::render() {
    failure_->setVisible(presentation_.acknowledgementFailed());
    markAsRead_->setEnabled(!presentation_.isAcknowledging());
}

} // namespace orvell
