#pragma once

#include "core/channels/ChannelKeychain.h"
#include "core/channels/EnrichmentTrigger.h"
#include "core/channels/OutputChannel.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/channels/rocksky/RockskyError.h"
#include "core/database/ChannelInstance.h"
#include "core/persistence/ChannelPublicationPersistence.h"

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
class RockskyChannel final : public OutputChannelOf<RockskyChannel> {
public:
    static constexpr ChannelType type = ChannelType::rocksky;
    static constexpr std::string_view logCategory = "RockskyChannel";

    static std::string defaultDisplayName();
    // Whether the default instance's keychain holds a token.
    static bool isTypeConfigured();

    // Takes the rockskyClient, channelPublicationPersistence and enrichment trigger dependencies
    // in force.
    RockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                   ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // A token is stored, whatever its text.
    bool isConfigured() const override;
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

    std::optional<ChannelKeychain> keychain_;
    RockskyClient client_;
    ChannelPublicationPersistence publicationPersistence_;
    EnrichmentTrigger enrichmentTrigger_;
};

} // namespace orvell
