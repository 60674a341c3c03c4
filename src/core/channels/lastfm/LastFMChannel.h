#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/lastfm/LastFMError.h"
#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/channels/scrobbling/ScrobblingChannelOf.h"
#include "core/database/ChannelInstance.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Scrobbles each listen to the user's Last.fm account, reports now playing, and loves or unloves
// tracks. After a scrobble it waits for the lookup of the track's Last.fm page when that page is
// not known yet, so the page is there once the publication is. The keychain holds "sessionKey",
// read afresh at every operation.
class LastFMChannel final : public ScrobblingChannelOf<LastFMChannel, LastFMClientKey> {
public:
    static constexpr ChannelType type = ChannelType::lastfm;
    static constexpr std::string_view logCategory = "LastFMChannel";
    static constexpr std::string_view credentialItem = "sessionKey";
    static constexpr bool needsServer = false;

    static std::string defaultDisplayName();

    // Takes the lastFMClient, channelPublicationPersistence and enrichment trigger dependencies
    // in force.
    LastFMChannel(ChannelInstanceID instanceID, std::string displayName,
                  ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // "open" and "copyLink" for a listen whose Last.fm page is known, and "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws LastFMError notAuthenticated without a session key, and the client's errors.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Without a session key they log why and send nothing.
    void updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const override;
    void like(const TrackWithContext& listen, std::stop_token stop) const override;
    void unlike(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    void warnSkipped(const TrackWithContext& listen, std::string_view operation) const;
    void setLoved(const TrackWithContext& listen, bool loved, const std::stop_token& stop) const;

    EnrichmentTrigger enrichmentTrigger_;
};

} // namespace orvell
