#pragma once

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubError.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/persistence/ChannelPublicationPersistence.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Posts a text about each listen to the user's Mastodon or other ActivityPub server: the
// instance's "autoTemplate" (the default template when there is none) filled from the listen,
// with the instance's "visibility", while "autoPostEnabled" is "true". The account is the
// instance's keychain items "accessToken" and "serverURL". No now playing, like, unlike or delete.
class ActivityPubChannel final : public OutputChannelOf<ActivityPubChannel> {
public:
    static constexpr ChannelType type = ChannelType::activitypub;
    static constexpr std::string_view logCategory = "ActivityPubChannel";

    static std::string defaultDisplayName();
    // Whether the first instance's account is connected.
    static bool isTypeConfigured();

    // Takes the activityPubClient and channelPublicationPersistence dependencies in force.
    ActivityPubChannel(ChannelInstanceID instanceID, std::string displayName,
                       ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // The token and the server are stored, whatever their text.
    bool isConfigured() const override;
    // "post", which opens the manual post dialog, while the registry counts the instance as configured.
    std::vector<ChannelTrackAction> trackActions() const override;

    // A post longer than the server's limit goes out shortened at a word, ending with "…".
    // Throws ActivityPubError: notAuthenticated without a usable account, postFailed when the
    // template names placeholders the listen has no data for (before any request), postTooLong
    // when not even its first word fits, and the server's refusals. A post the server took counts as done
    // even when its record cannot be stored: posting it again would publish it twice.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;

    // What the server is told with a post of `listen` to `instanceID`, so that a post repeated
    // after a lost answer is not published twice.
    static std::string idempotencyKey(const TrackWithContext& listen, const ChannelInstanceID& instanceID);

private:
    std::optional<ChannelKeychain> keychain_;
    ActivityPubClient client_;
    ChannelPublicationPersistence publicationPersistence_;
};

} // namespace orvell
