#include "core/channels/rocksky/CustomRockskyChannel.h"

#include "core/channels/ScrobbleTrackActions.h"
#include "core/channels/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"

#include <utility>

namespace orvell {

namespace {
constexpr auto category = CustomRockskyChannel::logCategory;
const std::string userTokenKey = "userToken";
} // namespace

std::string CustomRockskyChannel::defaultDisplayName() {
    return "Custom Rocksky instance";
}

CustomRockskyChannel::CustomRockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                                           ChannelInstance::Configuration config,
                                           std::optional<ChannelKeychain> keychain)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      keychain_(std::move(keychain)), client_(platform::dependency<CustomRockskyClientKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()),
      errorHandler_(platform::dependency<plintha::ErrorHandlerKey>()) {}

bool CustomRockskyChannel::isConfigured() const {
    return usableBaseURL(config()) && credential(keychain_, userTokenKey);
}

std::vector<ChannelTrackAction> CustomRockskyChannel::trackActions() const {
    return {manualScrobbleAction(*this)};
}

void CustomRockskyChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential(keychain_, userTokenKey);
    if (!token) throw RockskyError(RockskyError::Case::notAuthenticated);
    const auto baseURL = usableBaseURL(config());
    if (!baseURL) throw RockskyError(RockskyError::Case::notConfigured);
    try {
        client_.submitListen(listen, *token, *baseURL, stop);
        plintha::log(category, listenLogPrefix(listen) + "Scrobbled to " + displayName());
        publicationPersistence_.store(listen.listen.id, instanceID(), std::nullopt, std::nullopt);
    } catch (const std::exception& error) {
        reportWriteFailure(*errorHandler_, error, type, *baseURL, listen);
        throw;
    }
}

void CustomRockskyChannel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential(keychain_, userTokenKey);
    const auto baseURL = usableBaseURL(config());
    if (!token || !baseURL) return;
    client_.submitNowPlaying(listen, *token, *baseURL, stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing on " + displayName());
}

} // namespace orvell
