/*
 * Turns edits of a Maloja instance's address, key and automatic switch into ChannelsTabFeature
 * actions, and redraws the widgets from the last instance it was given. present stores that
 * instance, and render works out from it and from hasStoredKey_ which sections show. The address
 * and the autoPublish setting travel through send_, while the API key goes straight to the
 * instance's ChannelKeychain and only an AuthCompleted notice is sent. Until present has run,
 * instance_ is empty and render, commitBaseURL, saveKey and disconnect return at once.
 */
#include "ui/channels/MalojaChannelPane.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/channelpanes/TokenPaneFeature.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/channelpanes/SymbolLabel.h"
#include "ui/channels/PaneText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace orvell {

namespace {

// readsKey and saveKey must use the same item name, or a saved key would not be found when the
// pane next looks for it.
const std::string apiKeyItem = "apiKey";

// A config without a baseURL entry reads as an empty address, so callers handle "never set" and
// "cleared" alike.
std::string storedBaseURL(const ChannelInstance& instance) {
    const auto found = instance.config.find("baseURL");
    return found == instance.config.end() ? std::string() : found->second;
}

bool readsKey(const ChannelInstanceID& instanceID) {
    try {
        return ChannelKeychain(instanceID).string(apiKeyItem).has_value();
    } catch (const std::exception&) {
        // A keychain that throws counts as holding no key, so the pane falls back to the key entry
        // and present goes on.
        return false;
    }
}

} // namespace

MalojaChannelPane::MalojaChannelPane(Send send, QWidget* parent)
    : ChannelPane(parent), send_(std::move(send)) {
    frame_ = new ChannelPaneFrame(
        {"Maloja",
         paneText("channel.configuration.maloja.enable", "Enable Maloja scrobbling",
                  "Switch in the Maloja channel pane."),
         platform::localized("channel.configuration.maloja.description",
                             "Scrobble your recognized tracks to a self-hosted Maloja instance.",
                             "Hint in the Maloja channel pane.")},
        {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    auto* server =
        frame_->addSection(paneText("channel.configuration.maloja.server", "Server", "Section heading."));
    auto* serverLayout = new QFormLayout(server);
    baseURLField_ = new QLineEdit(server);
    baseURLField_->setAccessibleName(
        paneText("channel.configuration.maloja.baseURL", "Base URL", "Field label."));
    baseURLField_->setPlaceholderText("https://maloja.example.com");
    serverLayout->addRow(baseURLField_->accessibleName(), baseURLField_);
    auto* guidance =
        new QLabel(paneText("channel.maloja.guidance.baseURL",
                            "Enter the base URL of your Maloja instance. Do not include the API path — "
                            "the app will append `/apis/mlj_1/newscrobble` automatically.",
                            "Guidance under the Maloja address field."),
                   server);
    guidance->setWordWrap(true);
    guidance->setForegroundRole(QPalette::PlaceholderText);
    serverLayout->addRow(guidance);
    baseURLError_ = makeErrorLabel(server);
    serverLayout->addRow(baseURLError_);

    authorization_ = frame_->addSection(
        paneText("channel.configuration.maloja.authorization", "Authorization", "Section heading."));
    auto* authorizationLayout = new QVBoxLayout(authorization_);
    keyEntry_ = new QWidget(authorization_);
    auto* entryLayout = new QVBoxLayout(keyEntry_);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    auto* keyGuidance =
        new QLabel(paneText("channel.maloja.guidance.apiKey",
                            "Enter the API key for your Maloja instance. You can find or create API "
                            "keys in Maloja's settings under \"API keys\".",
                            "Guidance above the Maloja key field."),
                   keyEntry_);
    keyGuidance->setWordWrap(true);
    entryLayout->addWidget(keyGuidance);
    keyField_ = new QLineEdit(keyEntry_);
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setAccessibleName(paneText("channel.configuration.maloja.apiKey", "API Key", "Field label."));
    auto* keyForm = new QFormLayout;
    keyForm->addRow(keyField_->accessibleName(), keyField_);
    entryLayout->addLayout(keyForm);
    saveButton_ = new QPushButton(
        paneText("channel.configuration.maloja.saveAPIKey", "Save API Key", "Button."), keyEntry_);
    saveButton_->setDefault(true);
    entryLayout->addWidget(saveButton_, 0, Qt::AlignLeft);
    authorizationLayout->addWidget(keyEntry_);
    keyStored_ = new QWidget(authorization_);
    auto* storedLayout = new QVBoxLayout(keyStored_);
    storedLayout->setContentsMargins(0, 0, 0, 0);
    auto* configuredRow = new QHBoxLayout;
    auto* checkmark = makeSymbolLabel("checkmark.circle.fill", QColor("green"), keyStored_);
    configuredRow->addWidget(checkmark);
    configuredRow->addWidget(
        new QLabel(paneText("channel.configuration.maloja.apiKeyConfigured", "API key configured", "Label."),
                   keyStored_));
    configuredRow->addStretch(1);
    storedLayout->addLayout(configuredRow);
    auto* disconnectButton = new QPushButton(
        paneText("channel.configuration.maloja.disconnect", "Disconnect", "Button."), keyStored_);
    storedLayout->addWidget(disconnectButton, 0, Qt::AlignLeft);
    authorizationLayout->addWidget(keyStored_);
    // Belongs to the section and not to keyEntry_ or keyStored_, so a failed save and a failed
    // removal can both be shown, whichever of the two blocks is visible.
    failure_ = makeErrorLabel(authorization_);
    authorizationLayout->addWidget(failure_);

    automatic_ = frame_->addSection(
        paneText("channel.configuration.maloja.automatic", "Automatic", "Section heading."));
    auto* automaticLayout = new QVBoxLayout(automatic_);
    autoPublish_ = new QCheckBox(paneText("channel.configuration.maloja.automaticPosting.description",
                                          "Automatically scrobble new tracks", "Switch."),
                                 automatic_);
    automaticLayout->addWidget(autoPublish_);

    // editingFinished comes on Return and on loss of focus, so a half-typed address is not sent at
    // each keystroke.
    connect(baseURLField_, &QLineEdit::editingFinished, this, [this] { commitBaseURL(); });
    connect(keyField_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(keyField_, &QLineEdit::returnPressed, this, [this] { saveKey(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveKey(); });
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnect(); });
    // toggled also fires when code changes the box, which is why render blocks its signals before
    // setting it.
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
}

void MalojaChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) {
    // True for the first instance too. Only a change of instanceID resets the typed key and the
    // failure text; a new state of the same instance leaves both alone.
    const bool otherInstance = !instance_ || instance_->instanceID != instance.instanceID;
    instance_ = instance;
    frame_->setInstance(instance);
    if (otherInstance) {
        // Must come before keyField_->clear(), whose textChanged can run render with this flag.
        // The keychain is read only here; afterwards saveKey and disconnect keep the flag up to
        // date.
        hasStoredKey_ = readsKey(instance.instanceID);
        keyField_->clear();
        showFailure(std::nullopt);
    }
    // An update that arrives while the user is typing must not overwrite the unfinished address. A
    // switch to another instance does overwrite it, since the text belonged to the previous one.
    if (otherInstance || !baseURLField_->hasFocus())
        baseURLField_->setText(QString::fromStdString(storedBaseURL(instance)));
    showError(baseURLError_, state.baseURLError);
    render();
}

void MalojaChannelPane::render() {
    if (!instance_) return;
    // A key is asked for only once an address is stored. The test uses the stored config and not
    // the field, so the section appears after the new address has come back through present.
    authorization_->setVisible(!plintha::isBlank(storedBaseURL(*instance_)));
    keyEntry_->setVisible(!hasStoredKey_);
    keyStored_->setVisible(hasStoredKey_);
    // isVisibleTo tells whether the section would show if frame_ were shown. isVisible would be
    // false while the pane itself is hidden, and the automatic section would then be hidden by
    // mistake.
    automatic_->setVisible(authorization_->isVisibleTo(frame_) && hasStoredKey_);
    saveButton_->setEnabled(TokenPaneFeature::trimmedToken(keyField_->text().toStdString()).has_value());
    const auto autoPublish = instance_->config.find("autoPublish");
    // Without the blocker, setChecked would emit toggled and send the stored value back as if the
    // user had changed it.
    const QSignalBlocker blocker(autoPublish_);
    // Automatic scrobbling is on unless it was turned off: a missing entry or "true" checks the
    // box, and only the exact text "false" clears it.
    autoPublish_->setChecked(autoPublish == instance_->config.end() || autoPublish->second != "false");
}

void MalojaChannelPane::commitBaseURL() {
    if (!instance_) return;
    auto value = plintha::trimmed(baseURLField_->text().toStdString());
    while (value.ends_with('/'))
        value.pop_back();
    baseURLField_->setText(QString::fromStdString(value));
    // Leaving the field without a real change also ends an edit, so a value equal to the stored
    // one is not sent.
    if (value == storedBaseURL(*instance_)) return;
    send_(ChannelsTabFeature::UpdateBaseURL{value});
}

void MalojaChannelPane::saveKey() {
    if (!instance_) return;
    // Return in the field calls this even while the button is disabled, so the button's condition
    // is checked again here.
    const auto key = TokenPaneFeature::trimmedToken(keyField_->text().toStdString());
    if (!key) return;
    // A refused key is not written to the keychain, and it stays in the field so the user can
    // correct it.
    if (auto refusal = TokenPaneFeature::refusal(*key)) {
        showFailure(refusal);
        return;
    }
    try {
        ChannelKeychain(instance_->instanceID).set(*key, apiKeyItem);
    } catch (const std::exception& error) {
        showFailure(error.what());
        return;
    }
    showFailure(std::nullopt);
    // Set before the field is cleared, because clear() triggers render through textChanged and
    // that render should already show the key as configured.
    hasStoredKey_ = true;
    keyField_->clear();
    // The action carries no key; it only reports that the stored credentials changed. disconnect
    // sends the same action after removing them.
    send_(ChannelsTabFeature::AuthCompleted{});
    render();
}

// A keychain that cannot remove the key keeps the pane configured and says why.
void MalojaChannelPane::disconnect() {
    if (!instance_) return;
    try {
        // Removes everything stored for this instance, not just the apiKey item. The flag changes
        // only after this succeeds.
        ChannelKeychain(instance_->instanceID).deleteAll();
    } catch (const std::exception& error) {
        showFailure(error.what());
        return;
    }
    showFailure(std::nullopt);
    hasStoredKey_ = false;
    send_(ChannelsTabFeature::AuthCompleted{});
    render();
}

void MalojaChannelPane::showFailure(const std::optional<std::string>& message) {
    showError(failure_, message);
}

} // namespace orvell
