#pragma once

#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/channels/posting/ManualPostDialogClient.h"
#include "core/database/ChannelInstance.h"
#include "core/persistence/ChannelPublicationPersistence.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Posts each listen to Bluesky as the instance's automatic template renders it, within Bluesky's
// limits, and records the post. The account is the one the Bluesky client signs in with; when the
// service no longer takes its session the channel signs in once more with the stored app password
// and posts again. Offers one track action, which opens the manual post dialog.
class BlueskyChannel final : public OutputChannelOf<BlueskyChannel> {
public:
    static constexpr ChannelType type = ChannelType::bluesky;
    static constexpr std::string_view logCategory = "BlueskyChannel";

    static std::string defaultDisplayName();
    // Whether the Bluesky client's account is signed in.
    static bool isTypeConfigured();

    // Takes the blueskyClient, blueskyKeychainClient, manual post dialog and
    // channelPublicationPersistence dependencies in force.
    BlueskyChannel(ChannelInstanceID instanceID, std::string displayName,
                   ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // The instance's keychain holds an access token and a handle.
    bool isConfigured() const override;
    // "post", which opens the manual post dialog, while the instance is configured.
    std::vector<ChannelTrackAction> trackActions() const override;

    // Does nothing unless "autoPostEnabled" is "true". Throws BlueskyError: notAuthenticated without
    // the account, postFailed for a template whose placeholders lack data or a text outside the
    // limits (both before any request), and the client's errors. A post that went out is done even
    // when recording it fails: posting it again would publish it twice.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    std::string postAfterSigningInAgain(const std::string& text, const std::string& linePrefix,
                                        const std::stop_token& stop) const;
    void clearCredentials() const;

    std::optional<ChannelKeychain> keychain_;
    BlueskyClient client_;
    BlueskyKeychainClient accountKeychain_;
    ManualPostDialogClient dialogs_;
    ChannelPublicationPersistence publicationPersistence_;
};

// "@" and the handle without the "@" characters it may already start with: "@alice.bsky.social".
std::string blueskyDisplayHandle(std::string_view handle);

} // namespace orvell
