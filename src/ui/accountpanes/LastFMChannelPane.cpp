/*
 * Shows the settings of a Last.fm channel and drives its sign-in through a store of
 * LastFMAuthFeature. present() binds a keychain and a new store when the instance changes, and the
 * store's observer calls render(), which derives the visible rows from the sign-in status and the
 * API account in force. The sign-in buttons send actions to the store, while the enable switch and
 * automatic scrobbling go out through send_. testConnection() and verify() both validate the
 * stored session key with Last.fm, the first for display and the second for the frame. store_ and
 * keychain_ are empty until the first present().
 */
#include "ui/accountpanes/LastFMChannelPane.h"

#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/lastfm/LastFMCredentials.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/accountpanes/ConnectedAccountRows.h"
#include "ui/accountpanes/LastFMAPIAccountSection.h"
#include "ui/channelpanes/ChannelPaneFrame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view logCategory = "LastFMChannelConfigView";
constexpr std::string_view authLogCategory = "LastFMChannelConfigViewAuthLog";

// Lets the log tell an empty or cut-off value from a full one without containing it: "abc" is
// logged as ", length=3".
std::string length(const std::string& value) {
    return ", length=" + std::to_string(plintha::characterCount(value));
}

// The instance's items, each write and the clearing logged.
LastFMKeychainClient loggedKeychainClient(const ChannelKeychain& keychain) {
    auto client = LastFMKeychainClient::boundTo(keychain);
    // Wraps one write function. The wrapper captures the identifier, the item name and the write
    // by value, because it lives on in the returned client after this function has ended.
    const auto logged = [id = keychain.instanceID().rawValue](std::string item,
                                                              std::function<void(const std::string&)> write) {
        return [id, item = std::move(item), write = std::move(write)](const std::string& value) {
            const auto prefix = "Auth[view]: write " + item + " on " + id;
            plintha::log(authLogCategory, prefix + length(value));
            try {
                write(value);
            } catch (const std::exception& error) {
                plintha::logError(authLogCategory, error, prefix + " FAILED: " + error.what());
                // Logging doesn't settle the failure: the caller still has to learn that the item
                // wasn't written.
                throw;
            }
        };
    };
    // The current function is copied into the wrapper before the assignment replaces it, so the
    // wrapper calls the original write and not itself. The same holds for setUsername and for the
    // capture in clear.
    client.setSessionKey = logged("sessionKey", client.setSessionKey);
    client.setUsername = logged("username", client.setUsername);
    client.clear = [id = keychain.instanceID().rawValue, clear = client.clear] {
        plintha::logWarning(authLogCategory,
                            "Auth[view]: clear on " + id + " — deleteAll on per-instance keychain");
        clear();
    };
    return client;
}

QPushButton* addButton(QHBoxLayout* row, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    row->addWidget(button);
    return button;
}

} // namespace

LastFMChannelPane::LastFMChannelPane(Send send, QWidget* parent)
    : AccountPane(parent), send_(std::move(send)) {
    frame_ = new ChannelPaneFrame(
        {"Last.fm",
         accountText("channel.configuration.lastFM.enable", "Enable Last.fm scrobbling",
                     "Switch in the Last.fm pane."),
         platform::localized(
             "channel.configuration.lastFM.description",
             "Scrobble your recognized tracks to your Last.fm profile. "
             "[Learn more…]({}/orvell/channel-last-fm/)\n\nTrack details from Last.fm are only "
             "fetched and stored while this channel is active.",
             "Hint in the Last.fm pane. Keep the Markdown link.", accountDocumentationOrigin)},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    apiAccountSection_ = frame_->addSection(
        accountText("channel.configuration.lastFM.apiAccount", "API Account", "Section heading."));
    // Removing the key signed every Last.fm account out.
    apiAccount_ = new LastFMAPIAccountSection(
        [this] {
            // store_ is empty until an instance has been presented. With a source other than
            // "none" the sign-in is left alone, and only the rows are drawn again.
            if (store_ && apiAccount_->source() == LastFMAPIAccountSource::none) {
                store_->send(LastFMAuthFeature::DisconnectClicked{});
            }
            render();
        },
        apiAccountSection_);
    stackRows(apiAccountSection_)->addWidget(apiAccount_);

    authorization_ = frame_->addSection(
        accountText("channel.configuration.lastFM.authorization", "Authorization", "Section heading."));
    auto* authorizationRows = stackRows(authorization_);
    signIn_ = new QWidget(authorization_);
    auto* signInRows = stackRows(signIn_, 0);
    loginFailure_ = makeErrorLabel(signIn_);
    signInRows->addWidget(loginFailure_);
    auto* permission =
        new QLabel(QString::fromStdString(platform::localized(
                       "channel.configuration.lastFM.authorization.permissionRequired",
                       "You need to grant {} permission to access your Last.fm account.",
                       "The argument is the application's name.", plintha::AppDetails::name())),
                   signIn_);
    permission->setWordWrap(true);
    signInRows->addWidget(permission);
    auto* connectRow = new QHBoxLayout;
    connectButton_ = addButton(
        connectRow, accountText("channel.configuration.lastFM.connect", "Connect to Last.fm", "Button."),
        signIn_);
    connectButton_->setDefault(true);
    connectRow->addStretch(1);
    signInRows->addLayout(connectRow);
    authorizationRows->addWidget(signIn_);

    browser_ = new QWidget(authorization_);
    auto* browserRows = stackRows(browser_, 0);
    auto* browserText = new QLabel(accountText("channel.configuration.lastFM.authorization.browserCompletion",
                                               "Finish authorization in your browser, then click \"Complete "
                                               "Authorization\" below.",
                                               "Shown while the browser login runs."),
                                   browser_);
    browserText->setWordWrap(true);
    browserRows->addWidget(browserText);
    auto* browserButtons = new QHBoxLayout;
    auto* complete = addButton(browserButtons,
                               accountText("channel.configuration.lastFM.completeAuthorization",
                                           "Complete Authorization", "Button."),
                               browser_);
    auto* cancel = addButton(
        browserButtons, accountText("channel.configuration.lastFM.cancel", "Cancel", "Button."), browser_);
    browserButtons->addStretch(1);
    browserRows->addLayout(browserButtons);
    authorizationRows->addWidget(browser_);

    connected_ = new ConnectedAccountRows(
        {accountText("channel.configuration.lastFM.connectedAs", "Connected as", "Label before the account."),
         accountText("channel.configuration.lastFM.testConnection", "Test Connection", "Button."),
         accountText("channel.configuration.lastFM.connectionOK", "Connection OK",
                     "Button after a successful test."),
         accountText("channel.configuration.lastFM.disconnect", "Disconnect", "Button.")},
        authorization_);
    authorizationRows->addWidget(connected_);

    progressSection_ = frame_->addSection();
    auto* progressRow = new QHBoxLayout(progressSection_);
    auto* spinner = new QProgressBar(progressSection_);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage, as
    // the progress of these steps isn't known.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    progressRow->addWidget(spinner);
    progress_ = new QLabel(progressSection_);
    progressRow->addWidget(progress_, 1);

    automatic_ = frame_->addSection(
        accountText("channel.configuration.lastFM.automatic", "Automatic", "Section heading."));
    autoPublish_ = new QCheckBox(accountText("channel.configuration.lastFM.automaticPosting.description",
                                             "Automatically scrobble new tracks", "Switch."),
                                 automatic_);
    stackRows(automatic_)->addWidget(autoPublish_);

    important_ = frame_->addSection(
        accountText("channel.configuration.lastFM.important", "Important", "Section heading."));
    // Stays empty here, because its text contains the profile's address; render() fills it in once
    // an account is authorized.
    deletionWarning_ = new QLabel(important_);
    deletionWarning_->setTextFormat(Qt::MarkdownText);
    deletionWarning_->setWordWrap(true);
    deletionWarning_->setOpenExternalLinks(true);
    deletionWarning_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    stackRows(important_)->addWidget(deletionWarning_);

    // The handlers capture the pane and look up store_ at the time of the click, so they reach the
    // current store after bind() has replaced it.
    connect(connectButton_, &QPushButton::clicked, this,
            [this] { store_->send(LastFMAuthFeature::ConnectClicked{}); });
    connect(complete, &QPushButton::clicked, this,
            [this] { store_->send(LastFMAuthFeature::CompleteAuthClicked{}); });
    connect(cancel, &QPushButton::clicked, this,
            [this] { store_->send(LastFMAuthFeature::CancelAuthClicked{}); });
    connect(connected_->testButton(), &QPushButton::clicked, this, [this] { testConnection(); });
    connect(connected_->disconnectButton(), &QPushButton::clicked, this, [this] { disconnect(); });
    // toggled also fires when code changes the box, which is why render() blocks the signals while
    // it sets the state.
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
}

// Encodes the name as a single path segment, so that a reserved character can't change the
// address: "a b/c" becomes "a%20b%2Fc".
QString LastFMChannelPane::profileURL(const std::string& username) {
    return "https://www.last.fm/user/" +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(username)));
}

void LastFMChannelPane::present(const ChannelInstance& instance) {
    // Binding starts the sign-in state over, so it happens only for another instance. The same
    // instance with a changed configuration keeps its store, its status and its last test result.
    if (!instance_ || instance_->instanceID != instance.instanceID) bind(instance.instanceID);
    instance_ = instance;
    frame_->setInstance(instance);
    render();
}

// Points the pane at another instance. The test result and the disconnection failure belong to the
// previous account and are dropped first.
void LastFMChannelPane::bind(const ChannelInstanceID& instanceID) {
    testOutcome_.reset();
    disconnectFailure_.reset();
    keychain_.emplace(instanceID);
    LastFMAuthFeature feature;
    // The feature gets the logging client, so the session key and username it writes through this
    // client, and its clearing of them, show up in the log.
    feature.keychain = loggedKeychainClient(*keychain_);
    // Lets go of the old store's observation before that store is destroyed by the assignment
    // below.
    observation_ = {};
    store_ =
        std::make_unique<platform::Store<LastFMAuthFeature>>(LastFMAuthFeature::State{}, std::move(feature));
    // Observing starts before OnAppear is sent, so that a status change caused by that action is
    // already drawn.
    observation_ = store_->observe([this] { render(); });
    store_->send(LastFMAuthFeature::OnAppear{});
}

// Can be called before the first present(), for instance when the API account changes, and then
// does nothing. Otherwise it sets the rows from scratch, so it may be called at any time after a
// change.
void LastFMChannelPane::render() {
    if (!instance_ || !store_) return;
    const bool hasKey = apiAccount_->source() != LastFMAPIAccountSource::none;
    const auto& status = store_->state().status;
    const auto* authorized = std::get_if<LastFMAuthFeature::Authorized>(&status);
    const bool isRequesting = std::holds_alternative<LastFMAuthFeature::RequestingToken>(status);
    const bool isExchanging = std::holds_alternative<LastFMAuthFeature::ExchangingToken>(status);
    const bool isInBrowser = std::holds_alternative<LastFMAuthFeature::WaitingForBrowser>(status);
    // The build's own key leaves the user nothing to set up, so the whole section disappears.
    apiAccountSection_->setVisible(apiAccount_->source() != LastFMAPIAccountSource::build);
    // The authorization and progress sections take turns. While a token is requested only the
    // progress shows; in WaitingForBrowser the authorization section returns with the browser
    // rows; during the exchange the progress shows again. Without an API account both stay hidden.
    authorization_->setVisible(hasKey && !isRequesting && !isExchanging);
    // A failed sign-in is neither authorized nor in the browser, so these rows come back with the
    // error above the Connect button.
    signIn_->setVisible(!authorized && !isInBrowser);
    browser_->setVisible(isInBrowser);
    connected_->setVisible(authorized != nullptr);
    progressSection_->setVisible(hasKey && (isRequesting || isExchanging));
    // The text is also set while the section is hidden; the second caption only matters during the
    // exchange.
    progress_->setText(
        isRequesting ? accountText("channel.configuration.lastFM.connecting", "Connecting…", "Progress.")
                     : accountText("channel.configuration.lastFM.completingAuthorization",
                                   "Completing authorization…", "Progress."));
    const auto* failed = std::get_if<LastFMAuthFeature::Failed>(&status);
    showError(loginFailure_, failed ? std::optional(failed->error) : std::nullopt);
    automatic_->setVisible(hasKey && authorized);
    important_->setVisible(hasKey && authorized);
    if (authorized) {
        const auto profile = profileURL(authorized->username);
        connected_->setAccount(QString::fromStdString(authorized->username), profile);
        deletionWarning_->setText(QString::fromStdString(platform::localized(
            "channel.lastFM.deletionLimitation.warning",
            "**Please note:** It's impossible to delete scrobbles (recognized tracks) via the Last.fm API. "
            "That's a "
            "limitation of the API. If you want to remove a scrobble, you'll need to do that manually in "
            "[your "
            "Last.fm profile]({}), sorry.",
            "Markdown; keep the link. The argument is the profile's address.", profile.toStdString())));
    }
    // Runs for each status, since a test's start and end and a refused disconnection change these
    // rows without a change in the store.
    connected_->setTest(test_.isRunning(), testOutcome_, disconnectFailure_);
    // setChecked() would otherwise emit toggled and send the value just read back as a
    // configuration update.
    const QSignalBlocker blocker(autoPublish_);
    // Only the exact text "false" clears the box; any other value shows automatic scrobbling as
    // on.
    autoPublish_->setChecked(configValue(*instance_, "autoPublish") != "false");
}

// The items are deleted before the login hears of it: when the keychain refuses, the session is
// still stored and still scrobbles, so the pane keeps showing it with the failure.
void LastFMChannelPane::disconnect() {
    testOutcome_.reset();
    disconnectFailure_ = deleteAccountItems(*keychain_);
    if (!disconnectFailure_) store_->send(LastFMAuthFeature::DisconnectClicked{});
    // Needed for the refused case, in which nothing is sent to the store and so its observer has
    // no change to report.
    render();
}

// Tests the stored session key and shows the result in the connected rows. A missing key ends the
// test at once, without a call to Last.fm.
void LastFMChannelPane::testConnection() {
    testOutcome_.reset();
    disconnectFailure_.reset();
    // This refers into keychain_, but the completion below captures it by value and so logs with
    // its own copy of the identifier.
    const auto& id = keychain_->instanceID().rawValue;
    std::optional<std::string> sessionKey;
    // A keychain that can't be read is treated like one without a key: sessionKey stays empty and
    // the branch below reports it.
    try {
        sessionKey = keychain_->string("sessionKey");
    } catch (const std::exception&) {
    }
    if (!sessionKey) {
        plintha::logWarning(logCategory, "Auth: testConnection on " + id + " aborted — sessionKey miss");
        // testOutcome_ nests two optionals. An empty outer one means no result, an outer one
        // holding an empty outcome means a pass, and a text inside is the error. The explicit
        // Outcome makes this the last case.
        testOutcome_ = BackgroundCheck::Outcome(platform::localized(
            "channel.lastFM.connection.missingSessionKey", "No session key found", "Test failure."));
        render();
        return;
    }
    plintha::log(logCategory,
                 "Auth: testConnection on " + id + " — validating session" + length(*sessionKey));
    // The wrapped check returns nothing, so its verdict travels through this flag. Both lambdas
    // share ownership of it, which keeps it alive after this method has returned.
    auto isValid = std::make_shared<bool>(false);
    auto check = BackgroundCheck::withMinimumDuration(
        [client = platform::dependency<LastFMClientKey>(), key = *sessionKey, isValid](std::stop_token stop) {
            *isValid = client.validateSession(key, stop);
        });
    test_.start(
        [check = std::move(check), isValid](std::stop_token stop) {
            check(stop);
            // A refused session shows after the same minimum as an accepted one.
            if (!*isValid) {
                throw std::runtime_error(
                    platform::localized("channel.lastFM.connection.sessionValidationFailed",
                                        "Could not validate session", "Test failure."));
            }
        },
        [this, id](BackgroundCheck::Outcome outcome) {
            if (outcome) {
                plintha::logWarning(logCategory, "Auth: testConnection on " + id + " errored: " + *outcome);
            } else {
                plintha::log(logCategory, "Auth: testConnection on " + id + " → valid");
            }
            testOutcome_ = std::move(outcome);
            render();
        });
    // Drawn after start(), so that the button shows the running test.
    render();
}

// Validates the session on behalf of the frame and calls done when finished, whether the session
// was accepted or not. Without a bound instance there is nothing to check, and done runs at once.
void LastFMChannelPane::verify(std::function<void()> done) {
    if (!keychain_) return done();
    const auto id = keychain_->instanceID();
    // The task takes copies of the client and the keychain, so it keeps checking the instance it
    // was started for even if bind() replaces keychain_ meanwhile.
    verification_.start(
        BackgroundCheck::thenPublish(
            [client = platform::dependency<LastFMClientKey>(), keychain = *keychain_,
             prefix = "Auth: verify on " + id.rawValue](std::stop_token stop) {
                // Unlike in testConnection(), a read error isn't caught here, so it ends the check
                // as its own failure instead of passing for a missing key.
                const auto sessionKey = keychain.string("sessionKey");
                if (!sessionKey) {
                    const LastFMError missing(LastFMError::Case::notAuthenticated);
                    plintha::logError(logCategory, missing,
                                      prefix + " aborted — sessionKey miss, throwing notAuthenticated");
                    throw missing;
                }
                plintha::log(logCategory, prefix + " — validating session" + length(*sessionKey));
                // A refused session comes back as false, not as an exception, so it is turned into
                // one here; returning normally would count as a pass.
                if (!client.validateSession(*sessionKey, stop)) {
                    plintha::logWarning(logCategory, prefix + " → invalid, throwing invalidSessionKey");
                    throw LastFMError(LastFMError::Case::invalidSessionKey);
                }
                plintha::log(logCategory, prefix + " → valid, kicking outbox");
            },
            id),
        [done = std::move(done), id](BackgroundCheck::Outcome outcome) {
            // The failure is only logged here and not kept for the connected rows, which show the
            // result of testConnection().
            if (outcome)
                plintha::logWarning(logCategory, "Auth: verify on " + id.rawValue + " failed: " + *outcome);
            done();
        });
}

} // namespace orvell
