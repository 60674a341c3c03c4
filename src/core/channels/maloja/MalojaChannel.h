#pragma once

#include "core/channels/ChannelKeychain.h"
#include "core/channels/OutputChannel.h"
#include "core/channels/maloja/MalojaClient.h"
#include "core/channels/maloja/MalojaError.h"
#include "core/database/ChannelInstance.h"
#include "core/persistence/ChannelPublicationPersistence.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Scrobbles each listen to the user's Maloja server: the server under the instance's
// configuration key "baseURL", the API key in the instance's keychain item "apiKey". Maloja has no
// now playing, like, unlike or delete.
class MalojaChannel final : public OutputChannelOf<MalojaChannel> {
public:
    static constexpr ChannelType type = ChannelType::maloja;
    static constexpr std::string_view logCategory = "MalojaChannel";

    static std::string defaultDisplayName();
    // Whether the default instance's keychain holds an API key; no server is consulted.
    static bool isTypeConfigured();

    // Takes the malojaClient and channelPublicationPersistence dependencies in force.
    MalojaChannel(ChannelInstanceID instanceID, std::string displayName,
                  ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // "baseURL" is not blank and an API key is stored, whatever its text.
    bool isConfigured() const override;
    // Only "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws MalojaError notConfigured without a server, notAuthenticated without an API key, and
    // the client's errors.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    std::optional<ChannelKeychain> keychain_;
    MalojaClient client_;
    ChannelPublicationPersistence publicationPersistence_;
};

} // namespace orvell
