#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/listenbrainz/LBCompatible1Client.h"
#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/channels/scrobbling/ScrobblingChannelOf.h"
#include "core/database/ChannelInstance.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Sends each listen to a server of the user's choice that offers the ListenBrainz API: the server
// under the instance's configuration key "baseURL", with the token in the instance's keychain
// item "userToken". Every instance sends to its own server. Like, unlike and delete do nothing.
class LBCompatible1Channel final : public ScrobblingChannelOf<LBCompatible1Channel, LBCompatible1ClientKey> {
public:
    static constexpr ChannelType type = ChannelType::lbCompatible;
    static constexpr std::string_view logCategory = "LBCompatible1Channel";
    static constexpr std::string_view credentialItem = "userToken";
    static constexpr bool needsServer = true;

    // The setting "lbCompatible1DisplayName" as stored when it is not blank, else
    // "ListenBrainz-compatible".
    static std::string defaultDisplayName();
    // The setting "lbCompatible1BaseURL", which mirrors the base URL last entered for an instance
    // of the type, is not blank and the default instance's keychain holds a token.
    static bool isTypeConfigured();

    // Takes the lbCompatible1Client, channelPublicationPersistence and error handler dependencies
    // in force.
    LBCompatible1Channel(ChannelInstanceID instanceID, std::string displayName,
                         ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // Only "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws ListenBrainzError notAuthenticated without a token, notConfigured without a server,
    // and the client's errors. A failure after the token was read is reported to error tracking
    // with the channel, the server and the listen before it is passed on.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Sends nothing without a token; a failure is passed on unreported.
    void updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    std::string baseURL() const;

    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
};

} // namespace orvell
