#pragma once

#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/activitypublogin/ActivityPubAuthFeature.h"
#include "core/features/activitypublogin/ActivityPubLoginSlot.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/accountpanes/BackgroundCheck.h"

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orvell {

class ChannelPaneFrame;
class AutoPostSection;
class ConnectedAccountRows;

// The Mastodon / ActivityPub pane: connects the account through the browser (the login's store
// hears the router's announcement of the callback), shows it, tests and disconnects it, and sets
// automatic posting, its template and the posts' visibility. A pane that goes while its login is
// under way leaves the login in the login slot, where it completes, and a new pane takes it up.
class ActivityPubChannelPane final : public AccountPane {
public:
    explicit ActivityPubChannelPane(Send send, QWidget* parent = nullptr);
    ~ActivityPubChannelPane() override;

    void present(const ChannelInstance& instance) override;

    // "https://host/@user" for "@user@host"; nothing for any other shape.
    static std::optional<QString> profileURL(const std::string& handle);

private:
    void render();
    void connectOnReturn();
    void disconnect();
    void testConnection();
    void verify(std::function<void()> done);

    Send send_;
    ChannelKeychain keychain_;
    ActivityPubKeychainClient keychainClient_;
    std::shared_ptr<ActivityPubLoginSlot> loginSlot_;
    std::shared_ptr<ActivityPubLoginSlot::LoginStore> store_;
    platform::StoreObservation observation_;
    std::optional<ChannelInstance> instance_;
    // The connection test's outcome: nothing while none has ended since the last reset.
    std::optional<BackgroundCheck::Outcome> testOutcome_;
    std::optional<std::string> disconnectFailure_;

    ChannelPaneFrame* frame_;
    QGroupBox* connection_;
    QLabel* loginFailure_;
    QWidget* entry_;
    QLineEdit* serverField_;
    QPushButton* connectButton_;
    ConnectedAccountRows* connected_;
    QGroupBox* authorization_;
    QProgressBar* spinner_;
    QLabel* progress_;
    QPushButton* cancelButton_;
    QGroupBox* automatic_;
    AutoPostSection* autoPost_;
    QComboBox* visibility_;
    // Last, so running checks end before the widgets they report to go away.
    BackgroundCheck test_;
    BackgroundCheck verification_;
};

} // namespace orvell
