#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/channels/scrobbling/ScrobblingChannelOf.h"
#include "core/database/ChannelInstance.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Sends each listen to the user's ListenBrainz account, reports now playing, loves and unloves
// recordings, and deletes forgotten listens. Deleting needs the listen's recording MSID, which
// the submission does not return, so once the server has accepted a listen the channel records
// the publication, then finds the new listen among the user's recent ones and adds its MSID as the
// external identifier of the publication.
// The keychain holds "userToken" and "username", read afresh at every operation.
class ListenBrainzChannel final : public ScrobblingChannelOf<ListenBrainzChannel, ListenBrainzClientKey> {
public:
    static constexpr ChannelType type = ChannelType::listenbrainz;
    static constexpr std::string_view logCategory = "ListenBrainzChannel";
    static constexpr std::string_view credentialItem = "userToken";
    static constexpr bool needsServer = false;
    static constexpr int batchLimit = 25;

    static std::string defaultDisplayName();

    // Takes the listenBrainzClient and channelPublicationPersistence dependencies in force.
    ListenBrainzChannel(ChannelInstanceID instanceID, std::string displayName,
                        ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    std::optional<int> publishBatchLimit() const override { return batchLimit; }
    // "open" (the recording's page, else the search for the track), "copyLink", "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws ListenBrainzError notAuthenticated without token or user name, and the client's
    // errors; a failed MSID lookup only leaves the publication without MSID.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Sends nothing without a token.
    void updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const override;
    // Need the recording MBID of the listen's ListenBrainz enrichment; without it, or without a
    // token, they log why and send nothing.
    void like(const TrackWithContext& listen, std::stop_token stop) const override;
    void unlike(const TrackWithContext& listen, std::stop_token stop) const override;
    // Deletes the listen by the MSID stored with this instance's publication of it; logs why and
    // sends nothing without a token or MSID.
    void deleteListen(const TrackWithContext& listen, std::stop_token stop) const override;

    // The web site's search for the track: "/search/" with search_term `artist "title"` and
    // search_type "track", on listenBrainzWebsiteOrigin().
    static std::string searchURL(const std::string& artist, const std::string& title);

private:
    // The MSID of the first recent listen at most 2 s from `listenedAt`, in the server's order.
    std::optional<std::string> lookupMSID(const std::string& username, std::int64_t listenedAt,
                                          const std::string& token, const std::stop_token& stop) const;
    void sendFeedback(const TrackWithContext& listen, std::int64_t score, std::string_view verb,
                      std::string_view doneLine, const std::stop_token& stop) const;
};

} // namespace orvell
