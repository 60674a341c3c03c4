/*
 * Shows and controls the Mastodon or ActivityPub account of one channel instance. User input goes
 * two ways: login steps are sent to a login store, and settings go out as actions through the send
 * callback. Changes in the store, a newly presented instance and finished connection tests lead to
 * render(), which derives the widgets from the current state. The store comes from a shared slot
 * and returns there when the pane is destroyed, so a login can continue in the browser without a
 * pane. Nothing is rendered until present() has supplied an instance.
 */
#include "ui/accountpanes/ActivityPubChannelPane.h"

#include "core/channels/activitypub/ActivityPubCharacterCount.h"
#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubError.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/accountpanes/AutoPostSection.h"
#include "ui/accountpanes/ConnectedAccountRows.h"
#include "ui/channelpanes/ChannelPaneFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

// Selects the keychain entries of this pane and names the instance for which verify() publishes
// its result.
const ChannelInstanceID instanceID{"activitypub"};

// Gives a new login the pane's keychain client, so that it stores its tokens where the pane later
// looks for them.
ActivityPubAuthFeature makeFeature(const ActivityPubKeychainClient& keychain) {
    ActivityPubAuthFeature feature;
    feature.keychain = keychain;
    return feature;
}

// Reads the visibility from the config and falls back to public when the value is missing or
// unknown. "unlisted" gives unlisted, while an unrecognised word gives public.
ActivityPubPostVisibility visibilityOf(const ChannelInstance& instance) {
    return fromRawValue<ActivityPubPostVisibility>(configValue(instance, "visibility"))
        .value_or(ActivityPubPostVisibility::publicVisibility);
}

} // namespace

// Builds the widgets once and connects them; which of them show is left to render(). The keychain
// client is made from the keychain and the store comes out of the slot, so the class must declare
// those members in that order.
ActivityPubChannelPane::ActivityPubChannelPane(Send send, QWidget* parent)
    : AccountPane(parent), send_(std::move(send)), keychain_(instanceID),
      keychainClient_(ActivityPubKeychainClient::live(keychain_)),
      loginSlot_(platform::dependency<ActivityPubLoginSlotKey>()), store_(loginSlot_->take()) {
    // An empty slot means that no earlier pane left a login behind, so a fresh one starts from the
    // default state.
    if (!store_) {
        store_ = std::make_shared<ActivityPubLoginSlot::LoginStore>(ActivityPubAuthFeature::State{},
                                                                    makeFeature(keychainClient_));
    }
    // The frame receives verify() as a callback and passes it a function to call when the check
    // has ended.
    frame_ = new ChannelPaneFrame(
        {"Mastodon / ActivityPub",
         accountText("channel.configuration.activityPub.enable", "Enable Mastodon / ActivityPub",
                     "Switch in the Mastodon pane."),
         platform::localized("channel.configuration.activityPub.description",
                             "This channel lets you post recognized tracks to your Mastodon or compatible "
                             "ActivityPub server, both automatically and ad-hoc, from a track's submenu. "
                             "[Learn more…]({}/orvell/channel-mastodon/)",
                             "Hint in the Mastodon pane. Keep the Markdown link.",
                             accountDocumentationOrigin)},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    // Switching the channel on or off is passed on as an action; the pane does not change its
    // instance itself.
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    connection_ = frame_->addSection(
        accountText("channel.configuration.activityPub.connection", "Connection", "Section heading."));
    auto* connectionRows = stackRows(connection_);
    // The address entry and the connected account share one section, and render() shows one of
    // them at most.
    entry_ = new QWidget(connection_);
    auto* entryRows = stackRows(entry_, 0);
    loginFailure_ = makeErrorLabel(entry_);
    entryRows->addWidget(loginFailure_);
    auto* prompt = new QLabel(accountText("channel.configuration.activityPub.credentials.prompt",
                                          "Enter your Mastodon handle or server URL:",
                                          "Prompt above the server field of the Mastodon pane."),
                              entry_);
    prompt->setForegroundRole(QPalette::PlaceholderText);
    entryRows->addWidget(prompt);
    serverField_ = new QLineEdit(entry_);
    serverField_->setAccessibleName(
        accountText("channel.activityPub.serverAddress.field", "Server address", "Field label."));
    serverField_->setPlaceholderText("@you@mastodon.social");
    entryRows->addWidget(serverField_);
    connectButton_ = new QPushButton(
        accountText("channel.configuration.activityPub.connect", "Connect", "Button."), entry_);
    connectButton_->setDefault(true);
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(connectButton_);
    connectRow->addStretch(1);
    entryRows->addLayout(connectRow);
    connectionRows->addWidget(entry_);

    connected_ = new ConnectedAccountRows(
        {accountText("channel.configuration.activityPub.connectedAs", "Connected as",
                     "Label before the account."),
         accountText("channel.configuration.activityPub.testConnection", "Test Connection", "Button."),
         accountText("channel.configuration.activityPub.connectionOK", "Connection OK",
                     "Button after a successful test."),
         accountText("channel.configuration.activityPub.disconnect", "Disconnect", "Button.")},
        connection_);
    connectionRows->addWidget(connected_);

    // Takes the place of the connection section while a login is under way.
    authorization_ = frame_->addSection(
        accountText("channel.configuration.activityPub.authorization", "Authorization", "Section heading."));
    auto* authorizationRows = stackRows(authorization_);
    auto* progressRow = new QHBoxLayout;
    spinner_ = new QProgressBar(authorization_);
    // An empty range turns the bar into a busy indicator, since the login has no measurable
    // progress.
    spinner_->setRange(0, 0);
    spinner_->setMaximumWidth(60);
    progressRow->addWidget(spinner_);
    progress_ = new QLabel(authorization_);
    progress_->setWordWrap(true);
    progressRow->addWidget(progress_, 1);
    authorizationRows->addLayout(progressRow);
    cancelButton_ = new QPushButton(
        accountText("channel.configuration.activityPub.cancel", "Cancel", "Button."), authorization_);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addWidget(cancelButton_);
    cancelRow->addStretch(1);
    authorizationRows->addLayout(cancelRow);
    // Goes to the store, whose new state brings the entry field back through render().
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { store_->send(ActivityPubAuthFeature::CancelAuthTapped{}); });

    automatic_ = frame_->addSection(accountText("channel.configuration.activityPub.automaticPosting",
                                                "Automatic Posting", "Section heading."));
    auto* automaticRows = stackRows(automatic_);
    // Hands over the counting function and the limit of 500 characters for a post, together with
    // the callback through which template and switch changes leave the pane.
    autoPost_ = new AutoPostSection(
        ChannelType::activitypub,
        {accountText("channel.configuration.activityPub.automaticPosting.description",
                     "Automatically post when tracks are recognized", "Switch."),
         accountText("channel.configuration.activityPub.postTemplate", "Post template:", "Editor label."),
         accountText(
             "channel.configuration.activityPub.template.validation.missingPlaceholders",
             "All placeholders used in the template must resolve for automatic posts to succeed. Example: "
             "If your template contains the ListenBrainz URL placeholder but LB doesn't know that "
             "particular track, then the automatic posting will fail in that instance.",
             "Hint under the post template of the Mastodon pane.")},
        &activityPubCharacterCount, 500, send_, automatic_);
    automaticRows->addWidget(autoPost_);
    auto* visibilityRow = new QHBoxLayout;
    auto* visibilityLabel = new QLabel(accountText("channel.configuration.activityPub.defaultVisibility",
                                                   "Default visibility", "Picker label."),
                                       automatic_);
    visibility_ = new QComboBox(automatic_);
    visibilityLabel->setBuddy(visibility_);
    // The entries show a display name and carry the raw value as data. Config updates and lookups
    // use the raw value, so the wording can change without touching stored settings.
    for (const auto& [visibility, raw] : RawValues<ActivityPubPostVisibility>::cases) {
        visibility_->addItem(QString::fromStdString(displayName(visibility)),
                             QString::fromUtf8(raw.data(), raw.size()));
    }
    visibilityRow->addWidget(visibilityLabel);
    visibilityRow->addWidget(visibility_);
    visibilityRow->addStretch(1);
    automaticRows->addLayout(visibilityRow);

    // textEdited fires for user edits but not for setText, so the text that render() writes back
    // does not return to the store as input.
    connect(serverField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_->send(ActivityPubAuthFeature::ServerInputChanged{text.toStdString()});
    });
    // Return takes its own route because, unlike the button, the field cannot be disabled by the
    // login state.
    connect(serverField_, &QLineEdit::returnPressed, this, [this] { connectOnReturn(); });
    connect(connectButton_, &QPushButton::clicked, this,
            [this] { store_->send(ActivityPubAuthFeature::ConnectButtonTapped{}); });
    connect(connected_->testButton(), &QPushButton::clicked, this, [this] { testConnection(); });
    connect(connected_->disconnectButton(), &QPushButton::clicked, this, [this] { disconnect(); });
    // activated is emitted for a user's choice and not for setCurrentIndex, so render() can select
    // an entry without sending an update.
    connect(visibility_, &QComboBox::activated, this, [this](int index) {
        send_(ChannelsTabFeature::UpdateConfig{"visibility",
                                               visibility_->itemData(index).toString().toStdString()});
    });

    // Comes last, when the widgets that render() touches exist.
    observation_ = store_->observe([this] { render(); });
}

// The observation ends first, so a change in the store can no longer call render() on a pane being
// destroyed. Then the store moves to the slot, where a pending login stays alive for the next
// pane.
ActivityPubChannelPane::~ActivityPubChannelPane() {
    observation_ = {};
    loginSlot_->keep(std::move(store_));
}

std::optional<QString> ActivityPubChannelPane::profileURL(const std::string& handle) {
    // Dropping empty parts makes a leading "@" optional. "@alice" leaves one part and "@a@b@c"
    // three, and both are turned down.
    const auto parts = QString::fromStdString(handle).split('@', Qt::SkipEmptyParts);
    if (parts.size() != 2) return std::nullopt;
    // Strict mode rejects a malformed host, such as one with a space, instead of repairing it into
    // a link the user never entered.
    const QUrl url("https://" + parts[1] + "/@" + parts[0], QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url.toString();
}

// Called again whenever the instance changes, for example after a config update. The login hears
// of its appearance on the first call alone.
void ActivityPubChannelPane::present(const ChannelInstance& instance) {
    const bool isFirst = !instance_;
    // Set before the store is told, because its change may call render() at once, and render()
    // does nothing without an instance.
    instance_ = instance;
    frame_->setInstance(instance);
    if (isFirst) store_->send(ActivityPubAuthFeature::OnAppear{});
    // Config changes do not pass through the store, so the pane has to redraw itself here.
    render();
}

// Brings the widgets in line with the login state, the instance and the latest test result. It can
// be repeated at will, since it sends no actions.
void ActivityPubChannelPane::render() {
    if (!instance_) return;
    const auto& state = store_->state();
    const auto& status = state.status;
    const bool isConnected = std::holds_alternative<ActivityPubAuthFeature::Connected>(status);
    // Covers the three steps between the tap on Connect and the result. Idle and failed logins
    // fall outside and show the address entry again.
    const bool isWorking = std::holds_alternative<ActivityPubAuthFeature::Connecting>(status) ||
                           std::holds_alternative<ActivityPubAuthFeature::AwaitingBrowserAuth>(status) ||
                           std::holds_alternative<ActivityPubAuthFeature::ExchangingToken>(status);
    connection_->setVisible(!isWorking);
    entry_->setVisible(!isWorking && !isConnected);
    connected_->setVisible(isConnected);
    authorization_->setVisible(isWorking);
    automatic_->setVisible(isConnected);

    const auto* failed = std::get_if<ActivityPubAuthFeature::Failed>(&status);
    // Passing no error clears the message left by an earlier attempt.
    showError(loginFailure_, failed ? std::optional(failed->error) : std::nullopt);
    // Writing the text only when it differs leaves the cursor in place while the user types;
    // setText would move it to the end.
    if (serverField_->text().toStdString() != state.serverInput) {
        serverField_->setText(QString::fromStdString(state.serverInput));
    }
    connectButton_->setEnabled(!state.serverInput.empty() && !isWorking);

    const bool isInBrowser = std::holds_alternative<ActivityPubAuthFeature::AwaitingBrowserAuth>(status);
    // While the browser has the login, the app itself is not working, so the text stands without
    // the busy indicator.
    spinner_->setVisible(!isInBrowser);
    if (isInBrowser) {
        progress_->setText(
            accountText("channel.configuration.activityPub.authorization.browserCompletion",
                        "Finish authorization in your browser. The page will close automatically when done.",
                        "Shown while the browser authorization runs."));
    } else if (std::holds_alternative<ActivityPubAuthFeature::ExchangingToken>(status)) {
        progress_->setText(accountText("channel.activityPub.authorization.completing",
                                       "Completing authorization…", "Progress text."));
    } else {
        // Also reached when no login is running; the section is hidden then, so the text does not
        // show.
        progress_->setText(accountText("channel.activityPub.authorization.connecting",
                                       "Connecting to server…", "Progress text."));
    }

    if (const auto* connected = std::get_if<ActivityPubAuthFeature::Connected>(&status)) {
        // Without a valid profile address the account is still shown, just with no link to offer.
        connected_->setAccount(QString::fromStdString(connected->handle), profileURL(connected->handle));
    }
    connected_->setTest(test_.isRunning(), testOutcome_, disconnectFailure_);
    autoPost_->present(*instance_);
    // Selects the entry by its raw value, not by its position, so the order of the picker is free
    // to change.
    const auto raw = rawValue(visibilityOf(*instance_));
    visibility_->setCurrentIndex(visibility_->findData(QString::fromUtf8(raw.data(), raw.size())));
}

// Handles Return in the address field. It ignores a blank address, and it starts a login just from
// the idle or failed state, so pressing Return again cannot start a second one on top of the
// first.
void ActivityPubChannelPane::connectOnReturn() {
    const auto& state = store_->state();
    if (plintha::isBlank(state.serverInput)) return;
    if (!std::holds_alternative<ActivityPubAuthFeature::Idle>(state.status) &&
        !std::holds_alternative<ActivityPubAuthFeature::Failed>(state.status)) {
        return;
    }
    store_->send(ActivityPubAuthFeature::ConnectButtonTapped{});
}

// The items are deleted before the login hears of it: when the keychain refuses, the account is
// still stored and still works, so the pane keeps showing it with the failure.
void ActivityPubChannelPane::disconnect() {
    // An earlier test result says nothing about the account after this attempt.
    testOutcome_.reset();
    disconnectFailure_ = deleteAccountItems(keychain_);
    // A value here is the text of the keychain's refusal. The store has not been told yet, so it
    // still holds the account.
    if (disconnectFailure_) {
        render();
        return;
    }
    store_->send(ActivityPubAuthFeature::DisconnectTapped{});
    // Needed besides the store's own notification, because the cleared test result and failure are
    // members of the pane and not part of the store.
    render();
}

// Checks the stored credentials against the server and shows the result on the button or as a
// failure. The result has three forms: unset for no test, set without text for success, and set
// with text for a failure.
void ActivityPubChannelPane::testConnection() {
    testOutcome_.reset();
    disconnectFailure_.reset();
    const auto serverURL = keychainClient_.serverURL();
    const auto accessToken = keychainClient_.accessToken();
    // An address that does not parse is treated like a missing one, so no request is built from
    // it.
    if (!serverURL || !QUrl(QString::fromStdString(*serverURL), QUrl::StrictMode).isValid() || !accessToken) {
        testOutcome_ = BackgroundCheck::Outcome(platform::localized(
            "channel.activityPub.connection.missingCredentials", "No credentials found", "Test failure."));
        render();
        return;
    }
    // The work owns copies of the client, address and token and does not touch the pane; the
    // second function, which does, receives the outcome.
    test_.start(BackgroundCheck::withMinimumDuration([client = platform::dependency<ActivityPubClientKey>(),
                                                      serverURL = *serverURL,
                                                      accessToken = *accessToken](std::stop_token stop) {
                    client.verifyCredentials(serverURL, accessToken, stop);
                }),
                [this](BackgroundCheck::Outcome outcome) {
                    testOutcome_ = std::move(outcome);
                    render();
                });
    // Shows the running test at once; the completion renders again with its result.
    render();
}

// Runs the frame's verification of the stored account. Unlike testConnection(), it writes a
// failure to the log and leaves the pane's own result alone. Each path has to call the given
// function, or the frame would go on waiting.
void ActivityPubChannelPane::verify(std::function<void()> done) {
    const auto serverURL = keychainClient_.serverURL();
    const auto accessToken = keychainClient_.accessToken();
    if (!serverURL || !accessToken) {
        plintha::logWarning(
            "ActivityPubChannelPane",
            "[activitypub] Verify failed: " +
                std::string(ActivityPubError(ActivityPubError::Case::notAuthenticated).what()));
        // Without credentials there is no background work, so the caller hears back before this
        // method returns.
        return done();
    }
    // Wraps the check so that its outcome is also published for this instance, beyond the pane.
    verification_.start(BackgroundCheck::thenPublish(
                            [client = platform::dependency<ActivityPubClientKey>(), serverURL = *serverURL,
                             accessToken = *accessToken](std::stop_token stop) {
                                client.verifyCredentials(serverURL, accessToken, stop);
                            },
                            instanceID),
                        [done = std::move(done)](BackgroundCheck::Outcome outcome) {
                            // An outcome with text is a failure; an empty one means that the
                            // server accepted the token.
                            if (outcome)
                                plintha::logWarning("ActivityPubChannelPane",
                                                    "[activitypub] Verify failed: " + *outcome);
                            done();
                        });
}

} // namespace orvell
