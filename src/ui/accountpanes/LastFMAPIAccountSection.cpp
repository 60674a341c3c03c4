/*
 * Lets the user enter, test, save and remove a Last.fm API account of their own. test() hands the
 * trimmed fields to a background save, and its completion records the failure or clears the
 * fields. Both saving and removing end in refresh(), which reads the account source again and lets
 * render() choose the visible rows from it. The host learns of a change through changed_, which
 * runs after the refresh because the host reads source() in it.
 */
#include "ui/accountpanes/LastFMAPIAccountSection.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/channelpanes/ChannelPaneFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

LastFMAPIAccountSection::LastFMAPIAccountSection(std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)),
      client_(platform::dependency<LastFMAPIAccountClientKey>()) {
    auto* rows = stackRows(this, 0);

    entry_ = new QWidget(this);
    auto* entryRows = stackRows(entry_, 0);
    auto* hint = wrappingLabel(
        accountText(
            "channel.configuration.lastFM.apiAccount.hint",
            "This build of Orvell comes without a Last.fm API key. Create an API account of your own "
            "on Last.fm (any application name will do), then enter its API key and shared secret here. "
            "They are kept in your keychain.",
            "Hint above the API key fields of the Last.fm pane."),
        entry_);
    entryRows->addWidget(hint);
    // The translated caption is escaped because the label shows it as rich text, where a "<" or
    // "&" in a translation would be read as markup.
    auto* link = new QLabel("<a href=\"https://www.last.fm/api/account/create\">" +
                                accountText("channel.configuration.lastFM.apiAccount.create",
                                            "Create a Last.fm API account", "Link to Last.fm's page.")
                                    .toHtmlEscaped() +
                                "</a>",
                            entry_);
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    entryRows->addWidget(link);
    apiKeyField_ = new QLineEdit(entry_);
    apiKeyField_->setAccessibleName(
        accountText("channel.configuration.lastFM.apiKey", "API Key", "Field label."));
    apiKeyField_->setPlaceholderText(apiKeyField_->accessibleName());
    entryRows->addWidget(apiKeyField_);
    sharedSecretField_ = new QLineEdit(entry_);
    sharedSecretField_->setEchoMode(QLineEdit::Password);
    sharedSecretField_->setAccessibleName(
        accountText("channel.configuration.lastFM.sharedSecret", "Shared Secret", "Field label."));
    sharedSecretField_->setPlaceholderText(sharedSecretField_->accessibleName());
    entryRows->addWidget(sharedSecretField_);
    auto* testRow = new QHBoxLayout;
    // Created without a caption; render() sets it according to whether a check is running.
    testButton_ = new plintha::ProgressButton(QString(), entry_);
    testRow->addWidget(testButton_);
    testRow->addStretch(1);
    entryRows->addLayout(testRow);
    rows->addWidget(entry_);

    userKey_ = new QWidget(this);
    auto* userRows = new QVBoxLayout(userKey_);
    userRows->setContentsMargins(0, 0, 0, 0);
    userRows->addWidget(wrappingLabel(accountText("channel.configuration.lastFM.apiAccount.inUse",
                                                  "Last.fm calls are signed with your own API account.",
                                                  "Shown while the user's API key is in force."),
                                      userKey_));
    auto* removeRow = new QHBoxLayout;
    removeButton_ = new QPushButton(
        accountText("channel.configuration.lastFM.apiAccount.remove", "Remove API Account", "Button."),
        userKey_);
    removeRow->addWidget(removeButton_);
    removeRow->addStretch(1);
    userRows->addLayout(removeRow);
    rows->addWidget(userKey_);

    removed_ =
        wrappingLabel(accountText("channel.configuration.lastFM.apiAccount.removed",
                                  "Your API account was removed and Last.fm is signed out. Enter an API "
                                  "key and shared secret to connect again.",
                                  "Shown after the user removed their API key."),
                      this);
    rows->addWidget(removed_);
    failureLabel_ = makeErrorLabel(this);
    failureLabel_->setObjectName("apiAccountFailure");
    rows->addWidget(failureLabel_);

    // An edit makes the last failure stale, so it is dropped. Rendering again also updates the
    // Test button, which depends on the text of both fields.
    const auto edited = [this] {
        failure_.reset();
        render();
    };
    connect(apiKeyField_, &QLineEdit::textEdited, this, edited);
    connect(sharedSecretField_, &QLineEdit::textEdited, this, edited);
    connect(sharedSecretField_, &QLineEdit::returnPressed, this, [this] { test(); });
    connect(testButton_, &QPushButton::clicked, this, [this] { test(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { remove(); });
    refresh();
}

// Must be used instead of render() whenever the stored account may have changed, because render()
// only looks at the cached source_.
void LastFMAPIAccountSection::refresh() {
    source_ = client_.source();
    render();
}

// Shows the state held in source_, check_ and failure_. With the source "build", both the entry
// rows and the rows of the user's key are hidden.
void LastFMAPIAccountSection::render() {
    entry_->setVisible(source_ == LastFMAPIAccountSource::none);
    userKey_->setVisible(source_ == LastFMAPIAccountSource::user);
    // The source alone can't tell a removed key from one that was never entered, so the note also
    // needs wasRemoved_.
    removed_->setVisible(wasRemoved_ && source_ == LastFMAPIAccountSource::none);
    const bool isTesting = check_.isRunning();
    testButton_->setText(isTesting ? accountText("channel.configuration.lastFM.apiAccount.testing",
                                                 "Testing…", "Button while the key is checked.")
                                   : accountText("channel.configuration.lastFM.apiAccount.test", "Test",
                                                 "Button that checks and saves the key."));
    testButton_->setRunning(isTesting);
    // Text made up of spaces counts as blank, in line with test(), which trims both values before
    // it looks at them.
    testButton_->setEnabled(!isTesting && !plintha::isBlank(apiKeyField_->text().toStdString()) &&
                            !plintha::isBlank(sharedSecretField_->text().toStdString()));
    // The fields are locked during a check, so the text on show stays the text being tested.
    apiKeyField_->setEnabled(!isTesting);
    sharedSecretField_->setEnabled(!isTesting);
    showError(failureLabel_, failure_);
}

void LastFMAPIAccountSection::test() {
    // Surrounding white space is cut off, as pasted keys may carry it: " abc " is tested and saved
    // as "abc".
    const LastFMAPIKeyPair pair{plintha::trimmed(apiKeyField_->text().toStdString()),
                                plintha::trimmed(sharedSecretField_->text().toStdString())};
    // Return in the secret field gets here without passing the Test button's enabled state, so
    // blank values and a running check have to be turned away here too.
    if (pair.apiKey.empty() || pair.sharedSecret.empty() || check_.isRunning()) return;
    failure_.reset();
    // The task owns copies of the client and the key pair and reads nothing from the widgets. An
    // outcome without a text means that the key was saved.
    check_.start([client = client_, pair](std::stop_token stop) { client.save(pair, stop); },
                 [this](BackgroundCheck::Outcome outcome) {
                     failure_ = std::move(outcome);
                     // Only a saved key empties the fields; after a failure the input stays in
                     // place to be corrected.
                     if (!failure_) {
                         wasRemoved_ = false;
                         apiKeyField_->clear();
                         sharedSecretField_->clear();
                     }
                     // The source has to be current before changed_ runs. The Last.fm pane signs
                     // the account out when it finds the source "none" there, which a stale value
                     // would cause right after a save.
                     refresh();
                     if (!failure_) changed_();
                 });
    // Comes after start(), so that render() finds the check running and shows "Testing…" with the
    // fields locked.
    render();
}

// When the keychain refuses, wasRemoved_ keeps its value and the error is shown. The refresh
// follows in both cases, so the rows match what the client reports.
void LastFMAPIAccountSection::remove() {
    try {
        client_.remove();
        failure_.reset();
        wasRemoved_ = true;
    } catch (const platform::KeychainError& error) {
        failure_ = keychainFailureText(error);
    }
    refresh();
    if (wasRemoved_) changed_();
}

} // namespace orvell
