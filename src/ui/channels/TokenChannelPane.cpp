#include "ui/channels/TokenChannelPane.h"

#include "core/features/channelpanes/TokenPaneServices.h"
#include "platform/concurrency/MainQueue.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/channelpanes/ValidationFailureText.h"
#include "ui/channels/PaneText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

struct TokenPaneTexts {
    QString enable;
    std::string hint;
    QString guidance;
    QString fieldLabel;
};

TokenPaneTexts textsFor(ChannelType type, const QString& shownName) {
    switch (type) {
    case ChannelType::listenbrainz:
        return {paneText("channel.configuration.listenBrainz.enable", "Enable ListenBrainz scrobbling",
                         "Switch in the ListenBrainz channel pane."),
                platform::localized("channel.configuration.listenBrainz.description",
                                    "Scrobble your recognized tracks to your ListenBrainz profile. "
                                    "[Learn more…]({}/orvell/channel-listenbrainz/)",
                                    "Hint in the ListenBrainz channel pane. Keep the Markdown link.",
                                    documentationOrigin),
                paneText("channel.listenBrainz.guidance.userToken",
                         "Enter your ListenBrainz user token below. You can find it on your "
                         "[ListenBrainz settings page](https://listenbrainz.org/settings/).",
                         "Guidance above the token field of the ListenBrainz pane. Keep the Markdown link."),
                paneText("channel.configuration.listenBrainz.userToken", "User Token",
                         "Label of the token field of the ListenBrainz pane.")};
    case ChannelType::rocksky:
        return {paneText("channel.configuration.rocksky.enable", "Enable Rocksky scrobbling",
                         "Switch in the Rocksky channel pane."),
                platform::localized("channel.configuration.rocksky.description",
                                    "Scrobble your recognized tracks to your Rocksky profile.",
                                    "Hint in the Rocksky channel pane."),
                paneText("channel.rocksky.guidance.apiKey",
                         "Enter your Rocksky API key below. You can create one in your Rocksky settings.",
                         "Guidance above the key field of the Rocksky pane."),
                paneText("channel.configuration.rocksky.apiKey", "API Key",
                         "Label of the key field of the Rocksky pane.")};
    default:
        return {
            QString::fromStdString(platform::localized("channel.configuration.lbCompatible.enable",
                                                       "Enable {} scrobbling",
                                                       "Switch in a self-hosted server's pane. The argument "
                                                       "is the server's name.",
                                                       shownName.toStdString())),
            platform::localized("channel.listenBrainzCompatible.enableScrobbling",
                                "Scrobble your recognized tracks to a server of your own.",
                                "Hint in a self-hosted server's pane."),
            QString::fromStdString(platform::localized(
                "channel.lbCompatible.token.prompt", "Enter your user token to connect to {}.",
                "Prompt above the token field of a self-hosted server's pane. The argument is the server's "
                "name.",
                shownName.toStdString())),
            paneText("channel.authorization.userToken", "User Token",
                     "Label of the token field of a self-hosted server's pane.")};
    }
}

TokenPaneService serviceFor(ChannelType type) {
    switch (type) {
    case ChannelType::listenbrainz:
        return listenBrainzTokenService();
    case ChannelType::rocksky:
        return rockskyTokenService();
    case ChannelType::customRocksky:
        return customRockskyTokenService();
    default:
        return lbCompatibleTokenService();
    }
}

std::string configValue(const ChannelInstance& instance, const std::string& key) {
    const auto found = instance.config.find(key);
    return found == instance.config.end() ? std::string() : found->second;
}

} // namespace

TokenChannelPane::TokenChannelPane(ChannelType type, Send send, QWidget* parent)
    : ChannelPane(parent), type_(type), send_(std::move(send)), store_(TokenPaneFeature::State{}, [&] {
          TokenPaneFeature feature;
          feature.service = serviceFor(type);
          feature.authCompleted = [this] { send_(ChannelsTabFeature::AuthCompleted{}); };
          return feature;
      }()) {
    const auto texts = textsFor(type, QString::fromStdString(std::string(defaultDisplayName(type))));
    const bool selfHosted = isSelfHosted();
    frame_ = new ChannelPaneFrame(
        {QString::fromStdString(std::string(defaultDisplayName(type))), texts.enable, texts.hint},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    if (selfHosted) {
        auto* server = frame_->addSection(paneText("channel.server.section", "Server", "Section heading."));
        auto* form = new QFormLayout(server);
        displayNameField_ = new QLineEdit(server);
        displayNameField_->setMaxLength(30);
        displayNameField_->setAccessibleName(
            paneText("channel.server.displayName", "Display Name", "Field label."));
        form->addRow(displayNameField_->accessibleName(), displayNameField_);
        displayNameError_ = makeErrorLabel(server);
        form->addRow(QString(), displayNameError_);
        baseURLField_ = new QLineEdit(server);
        baseURLField_->setAccessibleName(
            paneText("channel.server.apiBaseURL", "API Base URL", "Field label."));
        baseURLField_->setPlaceholderText("https://scrobble.example.com/apis/listenbrainz");
        form->addRow(baseURLField_->accessibleName(), baseURLField_);
        baseURLError_ = makeErrorLabel(server);
        form->addRow(QString(), baseURLError_);
        if (type == ChannelType::customRocksky) {
            xrpcBaseURLField_ = new QLineEdit(server);
            xrpcBaseURLField_->setAccessibleName(
                paneText("channel.customRocksky.xrpcBaseURL", "XRPC API URL", "Field label."));
            xrpcBaseURLField_->setPlaceholderText(paneText("channel.customRocksky.xrpcBaseURL.help",
                                                           "Optional, only needed for track links",
                                                           "Placeholder of the XRPC address field."));
            form->addRow(xrpcBaseURLField_->accessibleName(), xrpcBaseURLField_);
            connect(xrpcBaseURLField_, &QLineEdit::editingFinished, this, [this] {
                if (!instance_) return;
                const auto value = plintha::trimmedBlanks(xrpcBaseURLField_->text().toStdString());
                if (value != configValue(*instance_, "xrpcBaseURL"))
                    send_(ChannelsTabFeature::UpdateConfig{"xrpcBaseURL", value});
            });
        }
        connect(displayNameField_, &QLineEdit::editingFinished, this, [this] { commitDisplayName(); });
        connect(baseURLField_, &QLineEdit::editingFinished, this, [this] { commitBaseURL(); });
    }

    authorization_ =
        frame_->addSection(paneText("channel.authorization.section", "Authorization", "Section heading."));
    auto* authorizationLayout = new QVBoxLayout(authorization_);
    entry_ = new QWidget(authorization_);
    auto* entryLayout = new QVBoxLayout(entry_);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->setSpacing(12);
    guidance_ = new QLabel(texts.guidance, entry_);
    guidance_->setTextFormat(type == ChannelType::listenbrainz ? Qt::MarkdownText : Qt::PlainText);
    guidance_->setOpenExternalLinks(true);
    guidance_->setWordWrap(true);
    entryLayout->addWidget(guidance_);
    tokenField_ = new QLineEdit(entry_);
    tokenField_->setEchoMode(QLineEdit::Password);
    tokenField_->setAccessibleName(texts.fieldLabel);
    tokenField_->setPlaceholderText(texts.fieldLabel);
    entryLayout->addWidget(tokenField_);
    auto* saveRow = new QHBoxLayout;
    saveButton_ = new QPushButton(entry_);
    saveButton_->setDefault(true);
    saveRow->addWidget(saveButton_);
    entryFailure_ = new ValidationFailureText(entry_);
    saveRow->addWidget(entryFailure_);
    saveRow->addStretch(1);
    entryLayout->addLayout(saveRow);
    authorizationLayout->addWidget(entry_);

    connected_ = new QWidget(authorization_);
    auto* connectedLayout = new QVBoxLayout(connected_);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(12);
    connectedAs_ = new QLabel(connected_);
    connectedAs_->setTextFormat(Qt::PlainText);
    connectedLayout->addWidget(connectedAs_);
    auto* testRow = new QHBoxLayout;
    testButton_ = new QPushButton(connected_);
    disconnectButton_ =
        new QPushButton(paneText("channel.connection.disconnect", "Disconnect", "Button."), connected_);
    testRow->addWidget(testButton_);
    testRow->addWidget(disconnectButton_);
    connectedFailure_ = new ValidationFailureText(connected_);
    testRow->addWidget(connectedFailure_);
    testRow->addStretch(1);
    connectedLayout->addLayout(testRow);
    authorizationLayout->addWidget(connected_);

    automatic_ = frame_->addSection(paneText("channel.automatic.section", "Automatic", "Section heading."));
    auto* automaticLayout = new QVBoxLayout(automatic_);
    autoPublish_ = new QCheckBox(paneText("channel.automatic.scrobble", "Automatically scrobble new tracks",
                                          "Switch in a scrobbling pane."),
                                 automatic_);
    automaticLayout->addWidget(autoPublish_);

    connect(tokenField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { store_.send(TokenPaneFeature::TokenChanged{text.toStdString()}); });
    connect(tokenField_, &QLineEdit::returnPressed, this,
            [this] { store_.send(TokenPaneFeature::SaveTapped{}); });
    connect(saveButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::SaveTapped{}); });
    connect(testButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::TestTapped{}); });
    connect(disconnectButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::DisconnectTapped{}); });
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
    observation_ = store_.observe([this] { render(); });
}

bool TokenChannelPane::isSelfHosted() const {
    return type_ == ChannelType::lbCompatible || type_ == ChannelType::customRocksky;
}

void TokenChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) {
    const bool otherInstance = !instance_ || instance_->instanceID != instance.instanceID;
    instance_ = instance;
    frame_->setInstance(instance);
    if (isSelfHosted()) {
        const auto shownName = QString::fromStdString(instance.localizedDisplayName());
        frame_->setTitle(shownName);
        const auto texts = textsFor(type_, shownName);
        frame_->enableSwitch()->setText(texts.enable);
        guidance_->setText(texts.guidance);
        if (otherInstance || !displayNameField_->hasFocus()) {
            displayNameField_->setText(QString::fromStdString(instance.displayName));
        }
        if (otherInstance || !baseURLField_->hasFocus()) {
            baseURLField_->setText(QString::fromStdString(configValue(instance, "baseURL")));
        }
        if (xrpcBaseURLField_ != nullptr && (otherInstance || !xrpcBaseURLField_->hasFocus())) {
            xrpcBaseURLField_->setText(QString::fromStdString(configValue(instance, "xrpcBaseURL")));
        }
        showError(displayNameError_, state.displayNameError);
        showError(baseURLError_, state.baseURLError);
    }
    store_.send(TokenPaneFeature::Show{instance});
    render();
}

void TokenChannelPane::render() {
    if (!instance_) return;
    const auto& state = store_.state();
    if (tokenField_->text().toStdString() != state.tokenInput) {
        const QSignalBlocker blocker(tokenField_);
        tokenField_->setText(QString::fromStdString(state.tokenInput));
    }
    const bool isConnected = state.storedUsername.has_value();
    const bool serverReady = !isSelfHosted() || (!plintha::isBlank(instance_->displayName) &&
                                                 !plintha::isBlank(configValue(*instance_, "baseURL")));
    authorization_->setVisible(serverReady);
    entry_->setVisible(!isConnected);
    connected_->setVisible(isConnected);
    automatic_->setVisible(serverReady && isConnected);
    const bool isValidating = std::holds_alternative<ValidationRunning>(state.validation);
    saveButton_->setText(isValidating ? paneText("channel.authorization.validating", "Validating…",
                                                 "Button while a token is checked.")
                                      : paneText("channel.authorization.saveToken", "Save Token", "Button."));
    saveButton_->setEnabled(state.canSave());
    entryFailure_->setState(state.validation);
    connectedFailure_->setState(state.validation);
    connectedAs_->setText(
        paneText("channel.connection.connectedAs", "Connected as", "Label before the account name.") + " " +
        QString::fromStdString(state.storedUsername.value_or("")));
    testButton_->setText(
        std::holds_alternative<ValidationSucceeded>(state.validation)
            ? paneText("channel.connection.ok", "Connection OK", "Button after a successful test.")
            : paneText("channel.connection.test", "Test Connection", "Button."));
    const auto config = instance_->config.find("autoPublish");
    const QSignalBlocker blocker(autoPublish_);
    autoPublish_->setChecked(config == instance_->config.end() || config->second != "false");
}

// The check runs off the main queue; its failure stays with the banner, which keeps its warning.
void TokenChannelPane::verify(std::function<void()> done) {
    if (!instance_ || verification_.joinable()) return done();
    verification_ =
        std::jthread([this, service = serviceFor(type_), instance = *instance_, done = std::move(done),
                      pane = QPointer<TokenChannelPane>(this)](std::stop_token stop) {
            try {
                TokenPaneFeature::verify(service, instance, stop);
            } catch (const std::exception& error) {
                plintha::logError("TokenChannelPane", error,
                                  "[" + instance.instanceID.rawValue + "] Verify failed");
            }
            platform::MainQueue::shared().post([this, pane, done] {
                if (!pane) return;
                verification_.join();
                done();
            });
        });
}

void TokenChannelPane::commitDisplayName() {
    if (!instance_) return;
    const auto draft = displayNameField_->text().toStdString();
    if (plintha::isBlank(draft)) {
        displayNameField_->setText(QString::fromStdString(instance_->displayName));
        return;
    }
    if (draft == instance_->displayName) return;
    send_(ChannelsTabFeature::UpdateDisplayName{draft});
}

void TokenChannelPane::commitBaseURL() {
    if (!instance_) return;
    const auto draft = baseURLField_->text().toStdString();
    if (draft == configValue(*instance_, "baseURL")) return;
    send_(ChannelsTabFeature::UpdateBaseURL{draft});
}

} // namespace orvell
