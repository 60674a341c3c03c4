#include "ui/accountpanes/SpotifyChannelPane.h"

#include "core/channels/http/HttpSession.h"
#include "core/channels/spotify/OAuthTokenProvider.h"
#include "core/channels/spotify/SpotifyChannel.h"
#include "core/channels/spotify/SpotifyClient.h"
#include "core/channels/spotify/SpotifyKeychainClient.h"
#include "core/channels/spotify/SpotifyResponses.h"
#include "core/events/AppEvents.h"
#include "platform/http/HttpUrl.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/accountpanes/ConnectedAccountRows.h"
#include "ui/channelpanes/ChannelPaneFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <any>
#include <memory>
#include <stdexcept>
#include <utility>

namespace orvell {

namespace {

const ChannelInstanceID instanceID{"spotify"};
constexpr std::string_view webPlayerOrigin = "https://open.spotify.com";

SpotifyAuthFeature makeFeature(const ChannelKeychain& keychain) {
    SpotifyAuthFeature feature;
    feature.keychain = SpotifyKeychainClient::live(keychain);
    return feature;
}

QLabel* markdown(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::MarkdownText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

std::optional<std::string> readable(const ChannelKeychain& keychain, const std::string& key) {
    try {
        return keychain.string(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The pane's own refresh of the stored tokens. Unlike the channel's token provider it deletes
// nothing, so a test or a Verify that cannot refresh never signs the account out.
std::string refreshedAccessToken(const ChannelKeychain& keychain, const SpotifyClient& client) {
    const auto refreshToken = readable(keychain, "refreshToken");
    if (!refreshToken) throw OAuthTokenError::noRefreshToken();
    const auto result = SpotifyChannel::tokenRefreshHandler(keychain, client)(*refreshToken);
    keychain.set(result.accessToken, "accessToken");
    if (result.refreshToken) keychain.set(*result.refreshToken, "refreshToken");
    keychain.set(tokenExpiryText(result.expiresAt), "tokenExpiresAt");
    return result.accessToken;
}

// The stored access token while it is valid for more than the expiry margin, else a refreshed one.
std::string currentAccessToken(const ChannelKeychain& keychain, const SpotifyClient& client,
                               const std::string& accessToken) {
    const auto expiryText = readable(keychain, "tokenExpiresAt");
    const auto expiry = expiryText ? parseTokenExpiry(*expiryText) : std::nullopt;
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();
    if (expiry && *expiry > now + OAuthTokenProvider::expiryMargin) return accessToken;
    return refreshedAccessToken(keychain, client);
}

} // namespace

SpotifyChannelPane::SpotifyChannelPane(Send send, QWidget* parent)
    : AccountPane(parent), send_(std::move(send)), keychain_(instanceID),
      store_(SpotifyAuthFeature::State{}, makeFeature(keychain_)) {
    frame_ = new ChannelPaneFrame(
        {"Spotify",
         accountText("channel.configuration.spotify.enable", "Enable Spotify channel",
                     "Switch in the Spotify pane."),
         platform::localized(
             "channel.configuration.spotify.description",
             "When enabled, recognized tracks are enriched with Spotify data and show Spotify "
             "actions in the track menu.",
             "Hint in the Spotify pane.")},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    stackRows(frame_->addSection())
        ->addWidget(markdown(
            platform::localized(
                "channel.spotify.guidance.requirementsChanged",
                "Spotify changed its requirements for external apps (like Orvell) in 2026. So to continue, "
                "you "
                "need to:\n\n1. Fill out a (very short) form over at Spotify\n2. Copy & paste two blocks of "
                "text\n3. Allow the app to connect to your Spotify account.\n\nEasy peasy! **Follow the "
                "short "
                "guide with screenshots on our [Spotify documentation page]({}/orvell/channel-spotify/).**",
                "Markdown guidance in the Spotify pane; keep the list and the link.",
                accountDocumentationOrigin),
            this));

    credentials_ = frame_->addSection("① " + accountText("channel.configuration.spotify.apiCredentials",
                                                         "API Credentials", "Section heading."));
    auto* credentialRows = stackRows(credentials_);
    entry_ = new QWidget(credentials_);
    auto* entryRows = stackRows(entry_, 0);
    entryRows->addWidget(markdown(
        platform::localized(
            "channel.spotify.guidance.credentials",
            "Enter your Spotify app's Client ID and Client Secret from the app you've created in "
            "the [Spotify developer page](https://developer.spotify.com/dashboard). Need help with "
            "that? [Read our guide.]({}/orvell/channel-spotify/)",
            "Markdown guidance above the credential fields; keep the links.", accountDocumentationOrigin),
        entry_));
    clientIDField_ = new QLineEdit(entry_);
    clientIDField_->setEchoMode(QLineEdit::Password);
    clientIDField_->setAccessibleName(
        accountText("channel.configuration.spotify.clientID", "Client ID", "Field."));
    clientIDField_->setPlaceholderText(clientIDField_->accessibleName());
    entryRows->addWidget(clientIDField_);
    clientSecretField_ = new QLineEdit(entry_);
    clientSecretField_->setEchoMode(QLineEdit::Password);
    clientSecretField_->setAccessibleName(
        accountText("channel.configuration.spotify.clientSecret", "Client Secret", "Field."));
    clientSecretField_->setPlaceholderText(clientSecretField_->accessibleName());
    entryRows->addWidget(clientSecretField_);
    auto* verifyRow = new QHBoxLayout;
    verifyButton_ =
        new plintha::ProgressButton(accountText("channel.configuration.spotify.verify", "Verify", "Button."), entry_);
    verifyButton_->setDefault(true);
    verifyRow->addWidget(verifyButton_);
    verificationLabel_ = new QLabel(entry_);
    verificationLabel_->setTextFormat(Qt::PlainText);
    verificationLabel_->setWordWrap(true);
    verifyRow->addWidget(verificationLabel_, 1);
    entryRows->addLayout(verifyRow);
    credentialRows->addWidget(entry_);
    verified_ = new QWidget(credentials_);
    auto* verifiedRows = stackRows(verified_, 0);
    verifiedRows->addWidget(
        new QLabel("✓ " + accountText("channel.configuration.spotify.credentials.help",
                                      "Spotify Client ID and Client Secret verified", "Label."),
                   verified_));
    auto* removeRow = new QHBoxLayout;
    auto* remove = new QPushButton(
        accountText("channel.configuration.spotify.removeCredentials", "Remove Credentials", "Button."),
        verified_);
    removeRow->addWidget(remove);
    removeRow->addStretch(1);
    verifiedRows->addLayout(removeRow);
    credentialRows->addWidget(verified_);

    account_ = frame_->addSection("② " + accountText("channel.configuration.spotify.spotifyAccount",
                                                     "Spotify Account", "Section heading."));
    auto* accountRows = stackRows(account_);
    waiting_ = new QWidget(account_);
    auto* waitingRows = stackRows(waiting_, 0);
    auto* waitingRow = new QHBoxLayout;
    auto* spinner = new QProgressBar(waiting_);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    waitingRow->addWidget(spinner);
    waitingRow->addWidget(new QLabel(accountText("channel.configuration.spotify.authorization.waiting",
                                                 "Waiting for authorization…", "Progress."),
                                     waiting_),
                          1);
    waitingRows->addLayout(waitingRow);
    auto* cancelRow = new QHBoxLayout;
    auto* cancel =
        new QPushButton(accountText("channel.configuration.spotify.cancel", "Cancel", "Button."), waiting_);
    cancelRow->addWidget(cancel);
    cancelRow->addStretch(1);
    waitingRows->addLayout(cancelRow);
    accountRows->addWidget(waiting_);
    signIn_ = new QWidget(account_);
    auto* signInRows = stackRows(signIn_, 0);
    loginFailure_ = makeErrorLabel(signIn_);
    signInRows->addWidget(loginFailure_);
    signInRows->addWidget(new QLabel(
        accountText("channel.spotify.guidance.account", "Connect your Spotify account.", "Prompt."),
        signIn_));
    auto* connectRow = new QHBoxLayout;
    auto* connectButton = new QPushButton(
        accountText("channel.configuration.spotify.connectSpotify", "Connect with Spotify", "Button."),
        signIn_);
    connectRow->addWidget(connectButton);
    connectRow->addStretch(1);
    signInRows->addLayout(connectRow);
    accountRows->addWidget(signIn_);
    connected_ = new ConnectedAccountRows(
        {accountText("channel.configuration.spotify.connectedAs", "Connected as",
                     "Label before the account."),
         accountText("channel.configuration.spotify.testConnection", "Test Connection", "Button."),
         accountText("channel.configuration.spotify.connectionOK", "Connection OK",
                     "Button after a successful test."),
         accountText("channel.configuration.spotify.disconnect", "Disconnect", "Button.")},
        account_);
    accountRows->addWidget(connected_);

    auto* incompleteSection = frame_->addSection();
    incomplete_ =
        new QLabel("⚠ " + accountText("channel.spotify.setup.incomplete",
                                      "Setup incomplete — connect your Spotify account to activate the "
                                      "channel.",
                                      "Warning while the account is not connected."),
                   incompleteSection);
    incomplete_->setWordWrap(true);
    incomplete_->setStyleSheet("color: #c86400;");
    stackRows(incompleteSection)->addWidget(incomplete_);

    const auto edited = [this] { render(); };
    connect(clientIDField_, &QLineEdit::textEdited, this, edited);
    connect(clientSecretField_, &QLineEdit::textEdited, this, edited);
    connect(clientSecretField_, &QLineEdit::returnPressed, this, [this] { verifyCredentials(); });
    connect(verifyButton_, &QPushButton::clicked, this, [this] { verifyCredentials(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeCredentials(); });
    connect(cancel, &QPushButton::clicked, this,
            [this] { store_.send(SpotifyAuthFeature::CancelAuthTapped{}); });
    connect(connectButton, &QPushButton::clicked, this,
            [this] { store_.send(SpotifyAuthFeature::ConnectButtonTapped{}); });
    connect(connected_->testButton(), &QPushButton::clicked, this, [this] { testConnection(); });
    connect(connected_->disconnectButton(), &QPushButton::clicked, this, [this] { disconnect(); });
    observation_ = store_.observe([this] { render(); });
}

bool SpotifyChannelPane::acceptsClientCredentials(const std::string& accountsOrigin,
                                                  const std::string& clientID,
                                                  const std::string& clientSecret, std::stop_token stop) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = accountsOrigin + "/api/token";
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = platform::HttpUrl::formEncode(
        {{"grant_type", "client_credentials"}, {"client_id", clientID}, {"client_secret", clientSecret}});
    try {
        const auto response = makeHTTPSession(defaultRequestTimeout).send(std::move(request), nullptr, stop);
        SpotifyTokenAPIResponse::decode(nlohmann::json::parse(response.body));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SpotifyChannelPane::present(const ChannelInstance& instance) {
    const bool isFirst = !instance_;
    instance_ = instance;
    frame_->setInstance(instance);
    if (isFirst) {
        loadCredentialState();
        store_.send(SpotifyAuthFeature::OnAppear{});
    }
    render();
}

void SpotifyChannelPane::showEvent(QShowEvent* event) {
    AccountPane::showEvent(event);
    // Only a pane on screen finishes a login; a redirect that finds none is dropped.
    callbacks_ = platform::EventBus::shared().observe(
        std::string(AppEvents::spotifyOAuthCallback), platform::Delivery::mainQueue,
        [this](const platform::Event& callback) {
            const auto found = callback.userInfo.find("callbackURL");
            if (found == callback.userInfo.end()) return;
            if (const auto* url = std::any_cast<std::string>(&found->second)) {
                store_.send(SpotifyAuthFeature::OAuthCallbackReceived{*url});
            }
        });
    if (instance_) {
        loadCredentialState();
        store_.send(SpotifyAuthFeature::OnAppear{});
    }
}

void SpotifyChannelPane::hideEvent(QHideEvent* event) {
    callbacks_ = {};
    AccountPane::hideEvent(event);
}

void SpotifyChannelPane::loadCredentialState() {
    const auto clientID = readable(keychain_, "clientID");
    const auto clientSecret =
        clientID && !plintha::isBlank(*clientID) ? readable(keychain_, "clientSecret") : std::nullopt;
    hasVerifiedCredentials_ = clientSecret && !plintha::isBlank(*clientSecret);
}

bool SpotifyChannelPane::canVerify() const {
    return !plintha::isBlank(clientIDField_->text().toStdString()) &&
           !plintha::isBlank(clientSecretField_->text().toStdString()) && !isVerifying_;
}

void SpotifyChannelPane::verifyCredentials() {
    if (!canVerify()) return;
    const auto clientID = plintha::trimmedBlanks(clientIDField_->text().toStdString());
    const auto clientSecret = plintha::trimmedBlanks(clientSecretField_->text().toStdString());
    isVerifying_ = true;
    verification_.reset();
    // The accepted credentials are stored by the check itself, so they are kept when the pane goes
    // before the answer arrives.
    credentialCheck_.start(
        [accountsOrigin = SpotifyHosts::configured().accounts, keychain = keychain_, clientID,
         clientSecret](std::stop_token stop) {
            if (!acceptsClientCredentials(accountsOrigin, clientID, clientSecret, stop)) {
                throw std::runtime_error(platform::localized(
                    "channel.spotify.credentials.invalid",
                    "Invalid credentials — check your Client ID and Secret", "Verify failure."));
            }
            try {
                keychain.set(clientID, "clientID");
                keychain.set(clientSecret, "clientSecret");
            } catch (const std::exception&) {
                throw std::runtime_error(platform::localized("channel.spotify.credentials.saveFailed",
                                                             "Failed to save credentials",
                                                             "Verify failure."));
            }
        },
        [this](const BackgroundCheck::Outcome& failure) {
            isVerifying_ = false;
            verification_ = failure;
            if (!failure) {
                hasVerifiedCredentials_ = true;
                clientIDField_->clear();
                clientSecretField_->clear();
            }
            render();
        },
        BackgroundCheck::WhenPaneGoes::runToEnd);
    render();
}

void SpotifyChannelPane::removeCredentials() {
    disconnectFailure_ = deleteAccountItems(keychain_);
    if (disconnectFailure_) {
        render();
        return;
    }
    store_.send(SpotifyAuthFeature::DisconnectTapped{});
    hasVerifiedCredentials_ = false;
    verification_.reset();
    testOutcome_.reset();
    send_(ChannelsTabFeature::AuthCompleted{});
    render();
}

// The application's credentials stay: only the account's tokens go.
void SpotifyChannelPane::disconnect() {
    testOutcome_.reset();
    disconnectFailure_.reset();
    store_.send(SpotifyAuthFeature::DisconnectTapped{});
    render();
}

void SpotifyChannelPane::testConnection() {
    testOutcome_.reset();
    disconnectFailure_.reset();
    if (!readable(keychain_, "accessToken")) {
        testOutcome_ = BackgroundCheck::Outcome(platform::localized(
            "channel.spotify.connection.missingAccessToken", "No access token found", "Test failure."));
        render();
        return;
    }
    auto profile = std::make_shared<std::optional<SpotifyUserProfile>>();
    test_.start(
        BackgroundCheck::withMinimumDuration([client = platform::dependency<SpotifyClientKey>(),
                                              keychain = keychain_, profile](std::stop_token stop) {
            std::string token;
            try {
                token = currentAccessToken(keychain, client, readable(keychain, "accessToken").value_or(""));
            } catch (const std::exception& error) {
                throw std::runtime_error(platform::localized(
                    "channel.spotify.connection.tokenRefreshFailed", "Token expired and refresh failed: {}",
                    "The argument is the failure's description.", std::string(error.what())));
            }
            *profile = client.getCurrentUser(token, stop);
        }),
        [this, profile](BackgroundCheck::Outcome outcome) {
            if (!outcome && *profile && !store_.state().userID) {
                try {
                    keychain_.set((*profile)->id, "userID");
                } catch (const std::exception&) {
                }
                store_.send(SpotifyAuthFeature::UserProfileFetched{(*profile)->id, (*profile)->displayName});
            }
            testOutcome_ = std::move(outcome);
            render();
        });
    render();
}

void SpotifyChannelPane::verify(std::function<void()> done) {
    bannerCheck_.start(
        BackgroundCheck::thenPublish(
            [client = platform::dependency<SpotifyClientKey>(), keychain = keychain_](std::stop_token stop) {
                const auto accessToken = readable(keychain, "accessToken");
                if (!accessToken) throw SpotifyError(SpotifyError::Case::invalidToken);
                client.getCurrentUser(currentAccessToken(keychain, client, *accessToken), stop);
            },
            instanceID),
        [done = std::move(done)](BackgroundCheck::Outcome outcome) {
            if (outcome) plintha::logWarning("SpotifyChannelPane", "[spotify] Verify failed: " + *outcome);
            done();
        });
}

void SpotifyChannelPane::render() {
    if (!instance_) return;
    const auto& state = store_.state();
    entry_->setVisible(!hasVerifiedCredentials_);
    verified_->setVisible(hasVerifiedCredentials_);
    verifyButton_->setRunning(isVerifying_);
    verifyButton_->setEnabled(canVerify());
    if (isVerifying_) {
        verificationLabel_->setStyleSheet({});
        verificationLabel_->setText(
            accountText("channel.configuration.spotify.verifying", "Verifying…", "Progress."));
    } else if (verification_ && *verification_) {
        verificationLabel_->setStyleSheet("color: red;");
        verificationLabel_->setText("✗ " + QString::fromStdString(**verification_));
    } else if (verification_) {
        verificationLabel_->setStyleSheet("color: green;");
        verificationLabel_->setText(
            "✓ " + accountText("channel.configuration.spotify.verified", "Verified", "Label."));
    } else {
        verificationLabel_->clear();
    }
    const bool isWaiting = std::holds_alternative<SpotifyAuthFeature::AwaitingBrowserAuth>(state.status) ||
                           std::holds_alternative<SpotifyAuthFeature::ExchangingToken>(state.status);
    const bool isConnected = std::holds_alternative<SpotifyAuthFeature::Connected>(state.status);
    account_->setVisible(hasVerifiedCredentials_);
    waiting_->setVisible(isWaiting);
    signIn_->setVisible(!isWaiting && !isConnected);
    connected_->setVisible(isConnected);
    const auto* failed = std::get_if<SpotifyAuthFeature::Failed>(&state.status);
    showError(loginFailure_, failed ? std::optional(failed->error) : std::nullopt);
    if (state.userID) {
        connected_->setAccount(
            QString::fromStdString(state.username.value_or(*state.userID)),
            QString::fromUtf8(webPlayerOrigin.data(), webPlayerOrigin.size()) + "/user/" +
                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*state.userID))));
    } else {
        connected_->setAccount(state.username
                                   ? QString::fromStdString(*state.username)
                                   : accountText("channel.configuration.spotify.connected", "Connected",
                                                 "Account value when no name is known."),
                               std::nullopt);
    }
    connected_->setTest(test_.isRunning(), testOutcome_, disconnectFailure_);
    incomplete_->parentWidget()->setVisible(hasVerifiedCredentials_ && !isConnected);
}

} // namespace orvell
