/*
 * Drives the Bluesky account pane: signing in with a handle and app password, testing and
 * disconnecting the account, and the automatic posting settings. Input and sign-in steps go as
 * actions to store_, whose changes bring render() back to redraw the widgets from its state. The
 * channel's settings take another path: they leave through send_ and arrive through present().
 * Outcomes of the test and of disconnecting are fields of the pane itself, so code that changes
 * them calls render() directly.
 */
#include "ui/accountpanes/BlueskyChannelPane.h"

#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyPostLimits.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/accountpanes/AutoPostSection.h"
#include "ui/accountpanes/ConnectedAccountRows.h"
#include "ui/channelpanes/ChannelPaneFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

const ChannelInstanceID instanceID{"bluesky"};
constexpr std::string_view webAppOrigin = "https://bsky.app";

// Gives the sign-in a client on the pane's own keychain, so that it works on the same items that
// disconnect() deletes.
BlueskyAuthFeature makeFeature(const ChannelKeychain& keychain) {
    BlueskyAuthFeature feature;
    feature.keychain = BlueskyKeychainClient::live(keychain);
    return feature;
}

} // namespace

// Builds the widgets once, all parented to the pane or its sections, so Qt deletes them with it.
// store_ is made from keychain_, which therefore has to be initialized before it. From here on
// only send_ is usable, since the parameter has been moved from.
BlueskyChannelPane::BlueskyChannelPane(Send send, QWidget* parent)
    : AccountPane(parent), send_(std::move(send)), keychain_(instanceID),
      store_(BlueskyAuthFeature::State{}, makeFeature(keychain_)) {
    frame_ = new ChannelPaneFrame(
        {"Bluesky",
         accountText("channel.configuration.bluesky.enable", "Enable Bluesky", "Switch in the Bluesky pane."),
         platform::localized(
             "channel.bluesky.description",
             "This channel lets you post recognized tracks to your Bluesky account, both automatically and "
             "ad-hoc, from a track's submenu. [Learn more…]({}/orvell/channel-bluesky/)",
             "Hint in the Bluesky pane. Keep the Markdown link.", accountDocumentationOrigin)},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    connection_ =
        frame_->addSection(accountText("channel.connection.section", "Connection", "Section heading."));
    auto* connectionRows = new QVBoxLayout(connection_);
    // One parent for the whole sign-in form, so render() can show or hide it in a single call.
    entry_ = new QWidget(connection_);
    auto* entryRows = stackRows(entry_, 0);
    loginFailure_ = makeErrorLabel(entry_);
    entryRows->addWidget(loginFailure_);
    auto* prompt = new QLabel(accountText("channel.bluesky.credentials.prompt",
                                          "Enter your Bluesky handle and an App Password:",
                                          "Prompt above the fields of the Bluesky pane."),
                              entry_);
    prompt->setForegroundRole(QPalette::PlaceholderText);
    entryRows->addWidget(prompt);
    handleField_ = new QLineEdit(entry_);
    handleField_->setAccessibleName(accountText("channel.bluesky.handle.label", "Handle", "Field label."));
    handleField_->setPlaceholderText("your-handle.bsky.social");
    entryRows->addWidget(handleField_);
    appPasswordField_ = new QLineEdit(entry_);
    appPasswordField_->setEchoMode(QLineEdit::Password);
    appPasswordField_->setAccessibleName(
        accountText("channel.bluesky.appPassword.label", "App Password", "Field label."));
    appPasswordField_->setPlaceholderText("xxxx-xxxx-xxxx-xxxx");
    entryRows->addWidget(appPasswordField_);
    auto* connectRow = new QHBoxLayout;
    connectButton_ = new QPushButton(accountText("channel.connection.connect", "Connect", "Button."), entry_);
    connectRow->addWidget(connectButton_);
    connectRow->addStretch(1);
    // The translated text is escaped because the label renders it as HTML; a character such as &
    // or < would otherwise be read as markup.
    auto* generate =
        new QLabel("<a href=\"" + QString::fromUtf8(webAppOrigin.data(), webAppOrigin.size()) +
                       "/settings/app-passwords\">" +
                       accountText("channel.bluesky.generateAppPassword", "Generate an App Password", "Link.")
                           .toHtmlEscaped() +
                       "</a>",
                   entry_);
    generate->setOpenExternalLinks(true);
    generate->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connectRow->addWidget(generate);
    entryRows->addLayout(connectRow);
    connectionRows->addWidget(entry_);
    connecting_ =
        new QLabel(accountText("channel.bluesky.connecting", "Connecting…", "Progress text."), connection_);
    connectionRows->addWidget(connecting_);
    connected_ = new ConnectedAccountRows(
        {accountText("channel.connection.connectedAs", "Connected as", "Label before the account name."),
         accountText("channel.connection.test", "Test Connection", "Button."),
         accountText("channel.connection.ok", "Connection OK", "Button after a successful test."),
         accountText("channel.connection.disconnect", "Disconnect", "Button.")},
        connection_);
    connectionRows->addWidget(connected_);

    automatic_ = frame_->addSection(
        accountText("channel.automaticPosting.section", "Automatic Posting", "Section heading."));
    auto* automaticRows = new QVBoxLayout(automatic_);
    // Gets its own copy of send_, so its changes go out without passing through this pane. The
    // editor measures the template with graphemeCount against a limit of 300.
    autoPost_ = new AutoPostSection(
        ChannelType::bluesky,
        {accountText("channel.configuration.bluesky.automaticPosting.enable",
                     "Automatically post when tracks are recognized", "Switch."),
         accountText("channel.configuration.bluesky.postTemplate", "Post template:", "Editor label."),
         accountText(
             "channel.configuration.bluesky.template.validation.missingPlaceholders",
             "All placeholders used in the template must resolve for automatic posts to succeed. Example: "
             "If your template contains the Spotify URL placeholder but Spotify doesn't know that "
             "particular track, then the automatic posting will fail in that instance.",
             "Hint under the post template of the Bluesky pane.")},
        &graphemeCount, 300, send_, automatic_);
    automaticRows->addWidget(autoPost_);

    // textEdited fires for the user's typing but not for setText, so the texts render() writes
    // into the fields do not come back as input.
    connect(handleField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.send(BlueskyAuthFeature::HandleInputChanged{text.toStdString()});
    });
    connect(appPasswordField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.send(BlueskyAuthFeature::AppPasswordInputChanged{text.toStdString()});
    });
    connect(appPasswordField_, &QLineEdit::returnPressed, this, [this] {
        // Return works even while the button is disabled, so the condition that disables the
        // button is checked again here.
        if (canConnect()) store_.send(BlueskyAuthFeature::ConnectButtonTapped{});
    });
    connect(connectButton_, &QPushButton::clicked, this,
            [this] { store_.send(BlueskyAuthFeature::ConnectButtonTapped{}); });
    connect(connected_->testButton(), &QPushButton::clicked, this, [this] { testConnection(); });
    connect(connected_->disconnectButton(), &QPushButton::clicked, this, [this] { disconnect(); });
    // Comes after the widgets are created because render() uses them.
    observation_ = store_.observe([this] { render(); });
}

std::optional<QString> BlueskyChannelPane::profileURL(const std::string& handle) {
    auto name = QString::fromStdString(handle);
    while (name.startsWith('@'))
        name.remove(0, 1);
    while (name.endsWith('@'))
        name.chop(1);
    const QUrl url(QString::fromUtf8(webAppOrigin.data(), webAppOrigin.size()) + "/profile/" + name,
                   QUrl::StrictMode);
    if (name.isEmpty() || !url.isValid()) return std::nullopt;
    return url.toString();
}

void BlueskyChannelPane::present(const ChannelInstance& instance) {
    const bool isFirst = !instance_;
    // Set before OnAppear is sent, as render() returns early without an instance.
    instance_ = instance;
    frame_->setInstance(instance);
    // Sent for the first instance only; later calls just refresh the settings shown.
    if (isFirst) store_.send(BlueskyAuthFeature::OnAppear{});
    // The store does not know the instance, so a changed setting needs this redraw.
    render();
}

// Both inputs must be more than blanks and no sign-in may be under way. The button's enabled state
// and the Return key share this rule.
bool BlueskyChannelPane::canConnect() const {
    const auto& state = store_.state();
    return !plintha::isBlank(state.handleInput) && !plintha::isBlank(state.appPasswordInput) &&
           !std::holds_alternative<BlueskyAuthFeature::Connecting>(state.status);
}

void BlueskyChannelPane::render() {
    if (!instance_) return;
    const auto& state = store_.state();
    const bool isConnecting = std::holds_alternative<BlueskyAuthFeature::Connecting>(state.status);
    const auto* connected = std::get_if<BlueskyAuthFeature::Connected>(&state.status);
    // The form, the progress text and the account rows exclude each other. A failed sign-in counts
    // as neither connecting nor connected, so the form returns with the error above it.
    entry_->setVisible(!isConnecting && !connected);
    connecting_->setVisible(isConnecting);
    connected_->setVisible(connected != nullptr);
    automatic_->setVisible(connected != nullptr);
    const auto* failed = std::get_if<BlueskyAuthFeature::Failed>(&state.status);
    showError(loginFailure_, failed ? std::optional(failed->error) : std::nullopt);
    // Written only when it differs, because setText moves the cursor to the end and would disturb
    // someone typing in the middle of the text.
    if (handleField_->text().toStdString() != state.handleInput) {
        handleField_->setText(QString::fromStdString(state.handleInput));
    }
    if (appPasswordField_->text().toStdString() != state.appPasswordInput) {
        appPasswordField_->setText(QString::fromStdString(state.appPasswordInput));
    }
    connectButton_->setEnabled(canConnect());
    if (connected)
        connected_->setAccount(QString::fromStdString(connected->handle), profileURL(connected->handle));
    connected_->setTest(test_.isRunning(), testOutcome_, disconnectFailure_);
    autoPost_->present(*instance_);
}

// The items are deleted before the sign-in hears of it: when the keychain refuses, the session is
// still stored and still posts, so the pane keeps showing it with the failure.
void BlueskyChannelPane::disconnect() {
    // A test result from before does not stay beside the outcome of disconnecting.
    testOutcome_.reset();
    disconnectFailure_ = deleteAccountItems(keychain_);
    if (disconnectFailure_) {
        // The store has not changed in this case, so the failure appears only through this call.
        render();
        return;
    }
    store_.send(BlueskyAuthFeature::DisconnectTapped{});
    render();
}

void BlueskyChannelPane::testConnection() {
    testOutcome_.reset();
    disconnectFailure_.reset();
    // The job captures the client alone and never the pane, since it runs off the main queue. The
    // callback may use `this`: it runs on the main queue and is dropped once test_ is destroyed.
    test_.start(
        BackgroundCheck::withMinimumDuration([client = platform::dependency<BlueskyClientKey>()](
                                                 std::stop_token stop) { client.verifyCredentials(stop); }),
        [this](BackgroundCheck::Outcome outcome) {
            testOutcome_ = std::move(outcome);
            render();
        });
    // Has to follow start(), which is what makes isRunning() true for the rows.
    render();
}

// Uses a check of its own, so it can run alongside a connection test. If the credentials are
// refused by an exception, the publishing pass is skipped.
void BlueskyChannelPane::verify(std::function<void()> done) {
    verification_.start(
        BackgroundCheck::thenPublish([client = platform::dependency<BlueskyClientKey>()](
                                         std::stop_token stop) { client.verifyCredentials(stop); },
                                     instanceID),
        [done = std::move(done)](BackgroundCheck::Outcome outcome) {
            // The failure goes to the log and not into the pane; `done` is called either way, so
            // the frame learns that the check has ended.
            if (outcome) plintha::logWarning("BlueskyChannelPane", "[bluesky] Verify failed: " + *outcome);
            done();
        });
}

} // namespace orvell
