#pragma once

#include "core/features/channelpanes/TokenPaneFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/ChannelPane.h"
#include "ui/channels/TokenPaneTexts.h"
#include "ui/shared/ProgressButton.h"

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace orvell {

class ValidationFailureText;

// The pane of a channel that connects with a pasted token: ListenBrainz, a ListenBrainz-compatible
// server, Rocksky and a custom Rocksky server. The two self-hosted kinds also edit the instance's
// name and server address, and connect only once both are set.
class TokenChannelPane : public ChannelPane {
public:
    TokenChannelPane(ChannelType type, Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance, const ChannelsTabFeature::State& state) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isSelfHosted() const;
    void render();
    void commitDisplayName();
    void commitBaseURL();
    void commitXrpcBaseURL();
    void showAccount(const std::string& username);
    void verify(std::function<void()> done);

    ChannelType type_;
    Send send_;
    platform::Store<TokenPaneFeature> store_;
    platform::StoreObservation observation_;
    ChannelPaneFrame* frame_;
    QLineEdit* displayNameField_ = nullptr;
    QLabel* displayNameError_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLabel* baseURLError_ = nullptr;
    QLineEdit* xrpcBaseURLField_ = nullptr;
    QLabel* xrpcBaseURLError_ = nullptr;
    QGroupBox* authorization_;
    QWidget* entry_;
    QLabel* guidance_;
    QLineEdit* tokenField_;
    plintha::ProgressButton* saveButton_;
    ValidationFailureText* entryFailure_;
    QWidget* connected_;
    QLabel* accountName_;
    plintha::ProgressButton* testButton_;
    QPushButton* disconnectButton_;
    ValidationFailureText* connectedFailure_;
    QGroupBox* automatic_;
    QCheckBox* autoPublish_;
    TokenPaneTexts texts_;
    std::optional<ChannelInstance> instance_;
    BackgroundCheck verification_;
};

} // namespace orvell
