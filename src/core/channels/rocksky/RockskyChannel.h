#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/channels/rocksky/RockskyError.h"
#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/channels/scrobbling/ScrobblingChannelOf.h"
#include "core/database/ChannelInstance.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Scrobbles each listen to the hosted Rocksky service, reports now playing, and likes or dislikes
// the matching Rocksky song. After a scrobble it asks for the listen's Rocksky track page at once,
// when the account is known and the page was not found yet. The keychain holds "userToken" and
// the account's "did" and "username", read afresh at every operation.
class RockskyChannel final : public ScrobblingChannelOf<RockskyChannel, RockskyClientKey> {
public:
    static constexpr ChannelType type = ChannelType::rocksky;
    static constexpr std::string_view logCategory = "RockskyChannel";
    static constexpr std::string_view credentialItem = "userToken";
    static constexpr bool needsServer = false;

    static std::string defaultDisplayName();

    // Takes the rockskyClient, channelPublicationPersistence and enrichment trigger dependencies
    // in force.
    RockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                   ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // "open" and "copyLink" for a listen published to Rocksky (enabled once its Rocksky page is
    // known), and "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws RockskyError notAuthenticated without a token, and the client's errors.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Sends nothing without a token.
    void updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const override;
    // Find the song first; without a token or a match they log why and send nothing.
    void like(const TrackWithContext& listen, std::stop_token stop) const override;
    void unlike(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    void react(const TrackWithContext& listen, bool liked, const std::stop_token& stop) const;

    EnrichmentTrigger enrichmentTrigger_;
};

} // namespace orvell
