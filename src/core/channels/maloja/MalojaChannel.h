#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/maloja/MalojaClient.h"
#include "core/channels/maloja/MalojaError.h"
#include "core/channels/scrobbling/ScrobblingChannelOf.h"
#include "core/database/ChannelInstance.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Scrobbles each listen to the user's Maloja server: the server under the instance's
// configuration key "baseURL", the API key in the instance's keychain item "apiKey". Maloja has no
// now playing, like, unlike or delete.
class MalojaChannel final : public ScrobblingChannelOf<MalojaChannel, MalojaClientKey> {
public:
    static constexpr ChannelType type = ChannelType::maloja;
    static constexpr std::string_view logCategory = "MalojaChannel";
    static constexpr std::string_view credentialItem = "apiKey";
    static constexpr bool needsServer = true;

    static std::string defaultDisplayName();

    // Takes the malojaClient and channelPublicationPersistence dependencies in force.
    MalojaChannel(ChannelInstanceID instanceID, std::string displayName,
                  ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // Only "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws MalojaError notConfigured without a server, notAuthenticated without an API key, and
    // the client's errors.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
};

} // namespace orvell
