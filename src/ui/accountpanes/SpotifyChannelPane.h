#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/spotifylogin/SpotifyAuthFeature.h"
#include "platform/events/EventBus.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/shared/ProgressButton.h"

#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvell {

class ChannelPaneFrame;
class ConnectedAccountRows;

// The Spotify pane, in two steps: the Client ID and Client Secret of the user's own Spotify
// application, checked with a client-credentials grant before they are kept, then the browser
// login of the account, whose redirect reaches the pane only while it is on screen.
class SpotifyChannelPane final : public AccountPane {
public:
    explicit SpotifyChannelPane(Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance) override;

    // Whether Spotify's accounts service at `accountsOrigin` grants a token to the application.
    static bool acceptsClientCredentials(const std::string& accountsOrigin, const std::string& clientID,
                                         const std::string& clientSecret, std::stop_token stop);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadCredentialState();
    bool canVerify() const;
    void verifyCredentials();
    void removeCredentials();
    void disconnect();
    void testConnection();
    void verify(std::function<void()> done);
    void render();

    Send send_;
    ChannelKeychain keychain_;
    platform::Store<SpotifyAuthFeature> store_;
    platform::StoreObservation observation_;
    platform::EventObservation callbacks_;
    std::optional<ChannelInstance> instance_;
    bool hasVerifiedCredentials_ = false;
    bool isVerifying_ = false;
    // The last check's outcome; nothing while none has ended since the last reset.
    std::optional<BackgroundCheck::Outcome> verification_;
    std::optional<BackgroundCheck::Outcome> testOutcome_;
    std::optional<std::string> disconnectFailure_;

    ChannelPaneFrame* frame_;
    QGroupBox* credentials_;
    QWidget* entry_;
    QLineEdit* clientIDField_;
    QLineEdit* clientSecretField_;
    plintha::ProgressButton* verifyButton_;
    QLabel* verificationLabel_;
    QWidget* verified_;
    QGroupBox* account_;
    QWidget* waiting_;
    QWidget* signIn_;
    QLabel* loginFailure_;
    ConnectedAccountRows* connected_;
    QLabel* incomplete_;
    BackgroundCheck credentialCheck_;
    BackgroundCheck test_;
    BackgroundCheck bannerCheck_;
};

} // namespace orvell
