#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/database/ChannelInstance.h"
#include "core/features/channelstab/ChannelsTabFeature.h"
#include "platform/keychain/KeychainError.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QVBoxLayout;

namespace orvell {

// The pane of a channel whose account is connected by a login that the pane hosts. The Channels
// window keeps it while its instance stays selected and hands it each new value of the instance;
// the pane sends the instance's settings as the window's actions.
class AccountPane : public QWidget {
public:
    using Send = std::function<void(const ChannelsTabFeature::Action&)>;

    explicit AccountPane(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void present(const ChannelInstance& instance) = 0;
};

// The layout of a section's rows: stacked 12 points apart, with the style's margins or `margin`.
QVBoxLayout* stackRows(QWidget* widget, int margin = -1);

// A localised text of the account panes as a QString.
QString accountText(std::string_view key, std::string_view english, std::string_view comment);

// The instance's setting `key`, empty when it has none.
std::string configValue(const ChannelInstance& instance, const std::string& key);

// A switch setting that is on only while it reads exactly "true".
bool isSwitchedOn(const ChannelInstance& instance, const std::string& key);

// The "Connected as" value: the account name as a link to `profile` when there is one, else as
// plain text. The name is outside text, so it is escaped before it joins the link's markup.
void showAccount(QLabel& label, const QString& name, const std::optional<QString>& profile);

// The text the user sees for a keychain failure; its detail is for the log.
std::string keychainFailureText(const platform::KeychainError& error);

// Deletes every item of the instance's keychain; the failure's text for the user when the keychain
// refuses, in which case the items and so the connected account stay.
std::optional<std::string> deleteAccountItems(const ChannelKeychain& keychain);

// Where the "Learn more…" links of the panes point.
inline constexpr std::string_view accountDocumentationOrigin = "https://orvell.app";

} // namespace orvell
