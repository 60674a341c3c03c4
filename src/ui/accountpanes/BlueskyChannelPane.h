#pragma once

#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/blueskylogin/BlueskyAuthFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/accountpanes/BackgroundCheck.h"

#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvell {

class AutoPostSection;
class ChannelPaneFrame;
class ConnectedAccountRows;

// The Bluesky pane: signs in with a handle and an app password, shows the account, tests and
// disconnects it, and sets automatic posting and its template.
class BlueskyChannelPane final : public AccountPane {
public:
    explicit BlueskyChannelPane(Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance) override;

    // The profile page of a handle shown as "@name"; nothing when that makes no address.
    static std::optional<QString> profileURL(const std::string& handle);

private:
    void render();
    bool canConnect() const;
    void disconnect();
    void testConnection();
    void verify(std::function<void()> done);

    Send send_;
    ChannelKeychain keychain_;
    platform::Store<BlueskyAuthFeature> store_;
    platform::StoreObservation observation_;
    std::optional<ChannelInstance> instance_;
    std::optional<BackgroundCheck::Outcome> testOutcome_;
    std::optional<std::string> disconnectFailure_;

    ChannelPaneFrame* frame_;
    QGroupBox* connection_;
    QWidget* entry_;
    QLabel* loginFailure_;
    QLineEdit* handleField_;
    QLineEdit* appPasswordField_;
    QPushButton* connectButton_;
    QLabel* connecting_;
    ConnectedAccountRows* connected_;
    QGroupBox* automatic_;
    AutoPostSection* autoPost_;
    BackgroundCheck test_;
    BackgroundCheck verification_;
};

} // namespace orvell
