#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/lastfmlogin/LastFMAuthFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/accountpanes/BackgroundCheck.h"

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace orvell {

class ChannelPaneFrame;
class ConnectedAccountRows;
class LastFMAPIAccountSection;

// The Last.fm pane: the user's own API account where the build has none, the browser login of the
// instance, the connected account with its test and Disconnect, automatic scrobbling, and the
// warning that scrobbles cannot be deleted through Last.fm's API.
class LastFMChannelPane final : public AccountPane {
public:
    explicit LastFMChannelPane(Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance) override;

    // The user's page on Last.fm; the name is percent-encoded, so any name makes one address.
    static QString profileURL(const std::string& username);

private:
    void bind(const ChannelInstanceID& instanceID);
    void render();
    void disconnect();
    void testConnection();
    void verify(std::function<void()> done);

    Send send_;
    std::optional<ChannelInstance> instance_;
    std::optional<ChannelKeychain> keychain_;
    // Made for the instance shown, so that its login lands in that instance's keychain.
    std::unique_ptr<platform::Store<LastFMAuthFeature>> store_;
    platform::StoreObservation observation_;
    std::optional<BackgroundCheck::Outcome> testOutcome_;
    std::optional<std::string> disconnectFailure_;

    ChannelPaneFrame* frame_;
    QGroupBox* apiAccountSection_;
    LastFMAPIAccountSection* apiAccount_;
    QGroupBox* authorization_;
    QWidget* signIn_;
    QLabel* loginFailure_;
    QPushButton* connectButton_;
    QWidget* browser_;
    QGroupBox* progressSection_;
    QLabel* progress_;
    ConnectedAccountRows* connected_;
    QGroupBox* automatic_;
    QCheckBox* autoPublish_;
    QGroupBox* important_;
    QLabel* deletionWarning_;
    BackgroundCheck test_;
    BackgroundCheck verification_;
};

} // namespace orvell
