/*
 * Builds the pane where a channel is connected with a token and keeps its widgets in step with two
 * sources of state. An instance comes in through present, which keeps a copy and passes it to the
 * pane's own store; render then works out from that copy and the store's state what is shown.
 * Input leaves by two routes: token entry, saving, testing and disconnecting go to the store,
 * while the enable switch, the server details and automatic publishing go out through send_. The
 * store's authCompleted callback joins the two by sending AuthCompleted outward. Widgets are built
 * once, and render does nothing until present has supplied an instance.
 */
#include "ui/channels/TokenChannelPane.h"

#include "core/features/channelpanes/ProfileLink.h"
#include "core/features/channelpanes/ServerAddress.h"
#include "core/features/channelpanes/TokenPaneServices.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "ui/channelpanes/SymbolLabel.h"
#include "ui/channelpanes/ValidationFailureText.h"
#include "ui/channels/TokenPaneTexts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

// Counted in characters as prefixOfChars cuts them, not in bytes or UTF-16 units.
constexpr std::size_t maxDisplayNameChars = 30;

// Types without a case of their own get the ListenBrainz-compatible service. TokenPaneTexts::make
// falls back the same way, so wording and service stay matched; a new kind needs a case in both.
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

// A missing key and a key stored with an empty value both read as an empty string, so callers
// treat them alike as not set.
std::string configValue(const ChannelInstance& instance, const std::string& key) {
    const auto found = instance.config.find(key);
    return found == instance.config.end() ? std::string() : found->second;
}

// A field of the Server section with its error under it.
QLineEdit* addServerField(QFormLayout* form, const QString& label, QLabel*& error) {
    // The form must already be installed on its widget, because parentWidget supplies the parent
    // of the field and the error label. The constructor ensures this by passing the section to
    // QFormLayout.
    auto* field = new QLineEdit(form->parentWidget());
    field->setAccessibleName(label);
    form->addRow(label, field);
    error = makeErrorLabel(form->parentWidget());
    form->addRow(QString(), error);
    return field;
}

QLabel* makeServerGuidance(const QString& markdown, QWidget* parent) {
    auto* guidance = new QLabel(markdown, parent);
    guidance->setTextFormat(Qt::MarkdownText);
    guidance->setWordWrap(true);
    guidance->setForegroundRole(QPalette::PlaceholderText);
    auto font = guidance->font();
    // Scales from the label's current font, so the text follows the user's font size: 10 points
    // become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    guidance->setFont(font);
    return guidance;
}

} // namespace

TokenChannelPane::TokenChannelPane(ChannelType type, Send send, QWidget* parent)
    : ChannelPane(parent), type_(type), send_(std::move(send)), store_(TokenPaneFeature::State{}, [&] {
          // The feature is built in the initializer list because the store takes it on
          // construction. authCompleted captures this and reads send_ when it is called; send_ is
          // declared before store_, so it is already set by then.
          TokenPaneFeature feature;
          feature.service = serviceFor(type);
          feature.authCompleted = [this] { send_(ChannelsTabFeature::AuthCompleted{}); };
          return feature;
      }()) {
    const auto texts = TokenPaneTexts::make(type, std::string(defaultDisplayName(type)));
    frame_ = new ChannelPaneFrame(
        {QString::fromStdString(std::string(defaultDisplayName(type))), texts.enable, texts.hint},
        [this](std::function<void()> done) { verify(std::move(done)); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    frame_->onEnabledChanged([this](bool isOn) { send_(ChannelsTabFeature::SetEnabled{isOn}); });

    // For the other kinds the server fields keep their null defaults, so code that touches them
    // has to check isSelfHosted first.
    if (isSelfHosted()) {
        auto* server = frame_->addSection(texts.serverHeading);
        auto* form = new QFormLayout(server);
        displayNameField_ = addServerField(form, texts.displayNameLabel, displayNameError_);
        // Cut by characters, never inside one: a length limit of the field would count UTF-16 units.
        connect(displayNameField_, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Calling setText here fires textChanged again and re-enters this handler. The second
            // pass finds nothing left to cut and stops: 31 pasted letters become 30, and 30 stay
            // 30.
            const auto cut =
                QString::fromStdString(plintha::prefixOfChars(text.toStdString(), maxDisplayNameChars));
            if (cut != text) displayNameField_->setText(cut);
        });
        baseURLField_ = addServerField(form, texts.baseURLLabel, baseURLError_);
        // An empty label means the kind has no XRPC address. The pointer then stays null, which is
        // what present tests before using it.
        if (!texts.xrpcBaseURLLabel.isEmpty()) {
            xrpcBaseURLField_ = addServerField(form, texts.xrpcBaseURLLabel, xrpcBaseURLError_);
            connect(xrpcBaseURLField_, &QLineEdit::editingFinished, this, [this] { commitXrpcBaseURL(); });
        }
        form->addRow(makeServerGuidance(texts.serverGuidance, server));
        // The server fields commit on editingFinished, which Qt emits on Return and on loss of
        // focus, so half-typed names and addresses are not sent at each keystroke.
        connect(displayNameField_, &QLineEdit::editingFinished, this, [this] { commitDisplayName(); });
        connect(baseURLField_, &QLineEdit::editingFinished, this, [this] { commitBaseURL(); });
    }

    authorization_ = frame_->addSection(texts.authorizationHeading);
    auto* authorizationLayout = new QVBoxLayout(authorization_);
    entry_ = new QWidget(authorization_);
    auto* entryLayout = new QVBoxLayout(entry_);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->setSpacing(12);
    guidance_ = new QLabel(texts.guidance, entry_);
    // Markdown guidance carries a link to open; the self-hosted prompts contain the server's name
    // and are shown as plain text, so markup characters in a name appear as typed.
    guidance_->setTextFormat(texts.guidanceIsMarkdown ? Qt::MarkdownText : Qt::PlainText);
    guidance_->setOpenExternalLinks(true);
    guidance_->setWordWrap(true);
    entryLayout->addWidget(guidance_);
    auto* tokenForm = new QFormLayout;
    tokenField_ = new QLineEdit(entry_);
    tokenField_->setEchoMode(QLineEdit::Password);
    tokenField_->setAccessibleName(texts.tokenLabel);
    tokenForm->addRow(texts.tokenLabel, tokenField_);
    entryLayout->addLayout(tokenForm);
    auto* saveRow = new QHBoxLayout;
    // Created without text because render sets the caption, switching it between saving and
    // validating.
    saveButton_ = new plintha::ProgressButton(QString(), entry_);
    saveButton_->setDefault(true);
    saveRow->addWidget(saveButton_);
    entryFailure_ = new ValidationFailureText(entry_);
    saveRow->addWidget(entryFailure_);
    saveRow->addStretch(1);
    entryLayout->addLayout(saveRow);
    authorizationLayout->addWidget(entry_);

    // Shares the authorization section with entry_; render shows one of the two, depending on
    // whether a username is stored.
    connected_ = new QWidget(authorization_);
    auto* connectedLayout = new QVBoxLayout(connected_);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(12);
    auto* accountRow = new QHBoxLayout;
    auto* checkmark = makeSymbolLabel("checkmark.circle.fill", QColor("green"), connected_);
    accountRow->addWidget(checkmark);
    accountRow->addWidget(new QLabel(texts.connectedAs, connected_));
    accountName_ = new QLabel(connected_);
    accountName_->setAccessibleName(texts.connectedAs);
    accountRow->addWidget(accountName_);
    accountRow->addStretch(1);
    connectedLayout->addLayout(accountRow);
    auto* testRow = new QHBoxLayout;
    testButton_ = new plintha::ProgressButton(QString(), connected_);
    disconnectButton_ = new QPushButton(texts.disconnect, connected_);
    testRow->addWidget(testButton_);
    testRow->addWidget(disconnectButton_);
    connectedFailure_ = new ValidationFailureText(connected_);
    testRow->addWidget(connectedFailure_);
    testRow->addStretch(1);
    connectedLayout->addLayout(testRow);
    authorizationLayout->addWidget(connected_);

    automatic_ = frame_->addSection(texts.automaticHeading);
    auto* automaticLayout = new QVBoxLayout(automatic_);
    autoPublish_ = new QCheckBox(texts.automaticToggle, automatic_);
    automaticLayout->addWidget(autoPublish_);
    // Kept because render and showAccount need the changing captions and the profile prefix after
    // construction.
    texts_ = texts;

    connect(tokenField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { store_.send(TokenPaneFeature::TokenChanged{text.toStdString()}); });
    // Return in the field and the button send the same action, so the store handles both paths
    // alike.
    connect(tokenField_, &QLineEdit::returnPressed, this,
            [this] { store_.send(TokenPaneFeature::SaveTapped{}); });
    connect(saveButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::SaveTapped{}); });
    connect(testButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::TestTapped{}); });
    connect(disconnectButton_, &QPushButton::clicked, this,
            [this] { store_.send(TokenPaneFeature::DisconnectTapped{}); });
    // Stored as text, since the instance's config holds strings. render blocks this signal while
    // it sets the box, so showing a stored value does not send it out again.
    connect(autoPublish_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPublish", isOn ? "true" : "false"});
    });
    // Comes last, when all widgets that render touches exist. The subscription is held in a member
    // declared after store_, so it is destroyed before the store.
    observation_ = store_.observe([this] { render(); });
}

bool TokenChannelPane::isSelfHosted() const {
    return type_ == ChannelType::lbCompatible || type_ == ChannelType::customRocksky;
}

// Runs again each time the pane is hidden and shown, so Appeared can reach the store repeatedly
// for one instance.
void TokenChannelPane::showEvent(QShowEvent* event) {
    ChannelPane::showEvent(event);
    store_.send(TokenPaneFeature::Appeared{});
}

void TokenChannelPane::present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) {
    // Has to be worked out before instance_ is overwritten below, or the two IDs would always
    // match.
    const bool otherInstance = !instance_ || instance_->instanceID != instance.instanceID;
    instance_ = instance;
    frame_->setInstance(instance);
    if (isSelfHosted()) {
        frame_->setTitle(QString::fromStdString(instance.localizedDisplayName()));
        // The user can rename the server, so the texts are made again. Just the switch and the
        // prompt contain the name; the other labels keep what the constructor gave them.
        texts_ = TokenPaneTexts::make(type_, instance.localizedDisplayName());
        frame_->enableSwitch()->setText(texts_.enable);
        guidance_->setText(texts_.guidance);
        // A focused field keeps the user's draft when the same instance is presented again. A
        // different instance replaces it, so a draft for one server does not carry over to
        // another.
        if (otherInstance || !displayNameField_->hasFocus()) {
            displayNameField_->setText(QString::fromStdString(instance.displayName));
        }
        if (otherInstance || !baseURLField_->hasFocus()) {
            baseURLField_->setText(QString::fromStdString(configValue(instance, "baseURL")));
        }
        // A refused XRPC address stays in its field beside its error until the user mends it.
        if (xrpcBaseURLField_ != nullptr) {
            // Clearing the old instance's error comes first, because the next check takes a
            // visible error as the sign of a refused draft to keep. isHidden, unlike isVisible,
            // does not depend on whether the pane itself is on screen.
            if (otherInstance) showError(xrpcBaseURLError_, std::nullopt);
            if (!xrpcBaseURLField_->hasFocus() && xrpcBaseURLError_->isHidden())
                xrpcBaseURLField_->setText(QString::fromStdString(configValue(instance, "xrpcBaseURL")));
        }
        showError(displayNameError_, state.displayNameError);
        showError(baseURLError_, state.baseURLError);
    }
    store_.send(TokenPaneFeature::Show{instance});
    // Called directly as well as through the observation, because the section visibility and the
    // automatic box also depend on instance_, which is outside the store.
    render();
}

void TokenChannelPane::render() {
    if (!instance_) return;
    const auto& state = store_.state();
    // The text is set only when it differs, since setText moves the cursor to the end. That leaves
    // normal typing alone but empties the field when the store clears its input. The blocker stops
    // the change from returning as TokenChanged.
    if (tokenField_->text().toStdString() != state.tokenInput) {
        const QSignalBlocker blocker(tokenField_);
        tokenField_->setText(QString::fromStdString(state.tokenInput));
    }
    const bool isConnected = state.storedUsername.has_value();
    // ListenBrainz and Rocksky are ready at once. A custom server named "Home" with no base URL is
    // not, so both the authorization and automatic sections stay hidden until the address is set.
    const bool serverReady = !isSelfHosted() || (!plintha::isBlank(instance_->displayName) &&
                                                 !plintha::isBlank(configValue(*instance_, "baseURL")));
    authorization_->setVisible(serverReady);
    entry_->setVisible(!isConnected);
    connected_->setVisible(isConnected);
    automatic_->setVisible(serverReady && isConnected);
    const bool isValidating = std::holds_alternative<ValidationRunning>(state.validation);
    saveButton_->setText(isValidating ? texts_.validating : texts_.save);
    saveButton_->setRunning(isValidating);
    saveButton_->setEnabled(state.canSave());
    // Both failure texts get the same state; the one inside the hidden half is not seen.
    entryFailure_->setState(state.validation);
    connectedFailure_->setState(state.validation);
    showAccount(state.storedUsername.value_or(""));
    const bool succeeded = std::holds_alternative<ValidationSucceeded>(state.validation);
    testButton_->setText(succeeded ? texts_.connectionOK : texts_.test);
    testButton_->setSymbol(succeeded ? "checkmark.circle.fill" : QString(), QColor("green"));
    testButton_->setRunning(state.isTesting);
    // Automatic publishing counts as on unless the value is exactly "false": a missing key and
    // "true" both tick the box.
    const auto config = instance_->config.find("autoPublish");
    const QSignalBlocker blocker(autoPublish_);
    autoPublish_->setChecked(config == instance_->config.end() || config->second != "false");
}

// The check runs off the main queue; its failure stays with the banner, which keeps its warning.
// A pane that goes stops the check but not a publishing pass under way.
void TokenChannelPane::verify(std::function<void()> done) {
    // done is still called when there is nothing to start, so the caller is not left waiting.
    if (!instance_ || verification_.isRunning()) return done();
    verification_.start(
        [service = serviceFor(type_), instance = *instance_](std::stop_token stop) {
            try {
                TokenPaneFeature::verify(service, instance, stop);
            } catch (const std::exception& error) {
                // The exception ends here, logged with the instance's ID, and the callback below
                // ignores the outcome, so done carries no word of success or failure.
                plintha::logError("TokenChannelPane", error,
                                  "[" + instance.instanceID.rawValue + "] Verify failed");
            }
        },
        [done = std::move(done)](const BackgroundCheck::Outcome&) { done(); });
}

// The name is outside text: escaped inside the link, and the link's address percent-encodes it.
void TokenChannelPane::showAccount(const std::string& username) {
    const auto name = QString::fromStdString(username);
    // Without a prefix or a usable link the name is shown as plain text, so a name like "<b>"
    // appears literally.
    const auto link = texts_.profilePrefix ? profileLink(*texts_.profilePrefix, username) : std::nullopt;
    if (!link) {
        accountName_->setTextFormat(Qt::PlainText);
        accountName_->setText(name);
        return;
    }
    accountName_->setTextFormat(Qt::RichText);
    accountName_->setOpenExternalLinks(true);
    accountName_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // One arg call fills both markers in a single pass. With chained calls, a percent escape such
    // as %2F in the link would be taken for the second marker.
    accountName_->setText(QString("<a href=\"%1\">%2</a>")
                              .arg(QString::fromStdString(*link).toHtmlEscaped(), name.toHtmlEscaped()));
}

// The pane checks the optional XRPC address itself; a refused one stays in the field with its error.
void TokenChannelPane::commitXrpcBaseURL() {
    if (!instance_) return;
    const auto value = plintha::trimmedBlanks(xrpcBaseURLField_->text().toStdString());
    if (value == configValue(*instance_, "xrpcBaseURL")) return;
    const auto refusal = xrpcAddressRefusal(value);
    showError(xrpcBaseURLError_, refusal);
    if (!refusal) send_(ChannelsTabFeature::UpdateConfig{"xrpcBaseURL", value});
}

void TokenChannelPane::commitDisplayName() {
    if (!instance_) return;
    const auto draft = displayNameField_->text().toStdString();
    // A blank draft is dropped and the stored name put back, so clearing the field cannot leave
    // the instance nameless.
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
    // An unchanged address is not sent, as editingFinished also fires when the user merely leaves
    // the field. Errors about a sent address come back through present as baseURLError.
    if (draft == configValue(*instance_, "baseURL")) return;
    send_(ChannelsTabFeature::UpdateBaseURL{draft});
}

} // namespace orvell
