#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/rocksky/CustomRockskyClient.h"
#include "core/channels/rocksky/RockskyError.h"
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

// Scrobbles each listen to a self-hosted Rocksky server and reports now playing there: the server
// under the instance's configuration key "baseURL", the token in the instance's keychain item
// "userToken". A self-hosted server has no song matching or track pages, so like, unlike and
// delete do nothing.
class CustomRockskyChannel final : public ScrobblingChannelOf<CustomRockskyChannel, CustomRockskyClientKey> {
public:
    static constexpr ChannelType type = ChannelType::customRocksky;
    static constexpr std::string_view logCategory = "CustomRockskyChannel";
    static constexpr std::string_view credentialItem = "userToken";
    static constexpr bool needsServer = true;

    static std::string defaultDisplayName();
    // Never: a self-hosted server has no default instance.
    static bool isTypeConfigured() { return false; }

    // Takes the customRockskyClient, channelPublicationPersistence and error handler dependencies
    // in force.
    CustomRockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                         ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain);

    // Only "scrobble".
    std::vector<ChannelTrackAction> trackActions() const override;

    // Throws RockskyError notAuthenticated without a token, then notConfigured without a server,
    // and the client's errors. A failure after that is reported to error tracking with the
    // channel, the server and the listen before it is passed on.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Sends nothing without a token or a server; a failure is passed on unreported.
    void updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
};

} // namespace orvell
