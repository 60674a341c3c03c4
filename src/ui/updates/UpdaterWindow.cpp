/*
 * Shows the updater's results as non-modal dialogs: an offer with release notes and two choices,
 * or a short message with an OK button. Both kinds live in dialog_, so building one destroys the
 * one before, and a closed dialog stays there until it is replaced or the owner goes. The show
 * methods return at once; the user's choice on an offer arrives later through the reply callback.
 * Release notes, whether embedded or linked, reach the browser through openWebAddress().
 */
#include "ui/updates/UpdaterWindow.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "platform/updater/WebAddress.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/MarkdownTheme.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/updates/ReleaseNotesHtml.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orvell {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Links in a feed's notes open in the browser, and only web addresses do.
void openWebAddress(const std::string& url) {
    // The opener is looked up on each call, so a replaced dependency takes effect for the next
    // link. Any other kind of address is dropped silently.
    if (platform::isWebAddress(url)) platform::dependency<plintha::UrlOpenerKey>()(url);
}

} // namespace

UpdaterWindow::UpdaterWindow(QString appName, QString currentVersion)
    : appName_(std::move(appName)), currentVersion_(std::move(currentVersion)) {}

UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::showUpdateFound(const platform::AppcastItem& item, platform::UserUpdateState,
                                    Reply reply) {
    // The translation tables have to be loaded before the localized() calls below, which would
    // otherwise find only the built-in texts.
    TollvaneUIResources::ensureLoaded();
    dialog_ = std::make_unique<QDialog>();
    dialog_->setObjectName("updaterWindow");
    dialog_->setWindowTitle(text(platform::localized("updater.window.title", "Software Update",
                                                     "Title of the window that offers an update.")));
    auto* layout = new QVBoxLayout(dialog_.get());
    auto* heading = new plintha::PlainTextLabel(
        text(platform::localized("updater.updateFound.heading", "A new version of {} is available!",
                                 "Heading of the update window. {}: the application name.",
                                 appName_.toStdString())),
        dialog_.get());
    auto font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    // The placeholders are filled in order: for Orvell with 3.1 offered and 3.0 running, the
    // English text reads "Orvell 3.1 is now available; you have 3.0."
    auto* detail = new plintha::PlainTextLabel(
        text(platform::localized("updater.updateFound.detail", "{} {} is now available; you have {}.",
                                 "Update window. {}: application name, offered version, running version.",
                                 appName_.toStdString(), item.displayVersionString,
                                 currentVersion_.toStdString())),
        dialog_.get());
    detail->setObjectName("updaterDetail");
    detail->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(detail);
    // Notes carried in the item take precedence over a link to them. The link gets a button only
    // if there is no such text and the address is a web address; otherwise the dialog has no notes
    // at all.
    if (item.itemDescription && !item.itemDescription->empty()) {
        auto* notes = new QTextBrowser(dialog_.get());
        notes->setObjectName("updaterNotes");
        // Without this the text browser would try to load a clicked link into itself. The
        // anchorClicked signal still comes and is handled below.
        notes->setOpenLinks(false);
        // Qt applies a default style sheet only to HTML set afterwards, so this has to stay ahead
        // of setHtml().
        notes->document()->setDefaultStyleSheet(plintha::MarkdownTheme::basicEnhanced(notes->font()));
        notes->setHtml(text(releaseNotesHtml(*item.itemDescription, item.itemDescriptionFormat)));
        QObject::connect(notes, &QTextBrowser::anchorClicked, notes, [](const QUrl& url) {
            openWebAddress(url.toString(QUrl::FullyEncoded).toStdString());
        });
        // The notes take all the spare height, so enlarging the window enlarges them and not the
        // labels.
        layout->addWidget(notes, 1);
    } else if (item.releaseNotesURL && platform::isWebAddress(*item.releaseNotesURL)) {
        auto* notes = new QPushButton(
            text(platform::localized("updater.action.releaseNotes", "Release Notes\u2026",
                                     "Update window button that opens the release notes on the web.")),
            dialog_.get());
        notes->setObjectName("updaterReleaseNotes");
        // Push buttons in a QDialog take over the Enter key when focused; turning that off leaves
        // Enter to the install button.
        notes->setAutoDefault(false);
        QObject::connect(notes, &QPushButton::clicked, notes,
                         [url = *item.releaseNotesURL] { openWebAddress(url); });
        layout->addWidget(notes, 0, Qt::AlignLeft);
    }
    auto* buttons = new QDialogButtonBox(dialog_.get());
    // Only the label depends on the kind of update. Both variants have the accept role and end in
    // the same Choice::install, so telling them apart is left to the receiver of the reply.
    const auto installText = item.isInformationOnlyUpdate
                                 ? platform::localized("updater.action.learnMore", "Learn More\u2026",
                                                       "Update window button that opens the release's page.")
                                 : platform::localized("updater.action.install", "Install Update",
                                                       "Update window button that opens the download page.");
    auto* install = buttons->addButton(text(installText), QDialogButtonBox::AcceptRole);
    install->setObjectName("updaterInstall");
    install->setDefault(true);
    auto* later = buttons->addButton(text(platform::localized("updater.action.later", "Remind Me Later",
                                                              "Update window button that closes it.")),
                                     QDialogButtonBox::RejectRole);
    // The reject role leads to reject(), the same path that Escape takes in a QDialog.
    later->setObjectName("updaterLater");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog_.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_.get(), &QDialog::reject);
    // The reply comes once, however the window closes.
    QObject::connect(dialog_.get(), &QDialog::finished, dialog_.get(),
                     [reply = std::move(reply)](int result) {
                         // Listening to finished rather than to the buttons covers the other ways
                         // of closing too: Escape and the window's close button end in reject(),
                         // so they count as Choice::later.
                         reply(result == QDialog::Accepted ? Choice::install : Choice::later);
                     });
    dialog_->resize(520, item.itemDescription ? 420 : 160);
    // show() does not wait, unlike exec(), so the caller carries on while the offer is open.
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void UpdaterWindow::showUpdateInFocus() {
    // Before the first dialog there is nothing to bring forward. Afterwards this acts on whichever
    // dialog was built last, be it an offer or a message.
    if (!dialog_) return;
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

// The running version is reported as the newest one, so the text needs nothing from the feed.
void UpdaterWindow::showUpdateNotFound() {
    showMessage(text(platform::localized("updater.upToDate.title", "You're up to date!",
                                         "Heading when an update check found nothing newer.")),
                text(platform::localized("updater.upToDate.detail",
                                         "{} {} is currently the newest version available.",
                                         "Update check found nothing newer. {}: application name, version.",
                                         appName_.toStdString(), currentVersion_.toStdString())));
}

// Only the heading is looked up for translation here; the error's own message is shown as it
// comes.
void UpdaterWindow::showUpdaterError(const platform::UpdaterError& error) {
    showMessage(text(platform::localized("updater.error.title", "Update Error!",
                                         "Heading when an update check failed.")),
                QString::fromStdString(error.message));
}

// The title serves twice, as the window title and as the heading inside. Plain-text labels show
// the detail literally, so markup in an error message is not interpreted.
void UpdaterWindow::showMessage(const QString& title, const QString& detail) {
    TollvaneUIResources::ensureLoaded();
    dialog_ = std::make_unique<QDialog>();
    dialog_->setObjectName("updaterMessage");
    dialog_->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog_.get());
    auto* heading = new plintha::PlainTextLabel(title, dialog_.get());
    auto* body = new plintha::PlainTextLabel(detail, dialog_.get());
    body->setObjectName("updaterMessageText");
    body->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog_.get());
    // OK merely closes the dialog. No reply is connected, as a message leaves the user nothing to
    // choose.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog_.get(), &QDialog::accept);
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addWidget(buttons);
    dialog_->show();
}

} // namespace orvell
