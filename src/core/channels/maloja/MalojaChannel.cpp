#include "core/channels/maloja/MalojaChannel.h"

#include "core/channels/ChannelFactory.h"
#include "core/channels/ScrobbleTrackActions.h"
#include "core/channels/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <utility>

namespace orvell {

namespace {
const std::string apiKeyKey = "apiKey";
} // namespace

std::string MalojaChannel::defaultDisplayName() {
    return "Maloja";
}

bool MalojaChannel::isTypeConfigured() {
    return defaultInstanceHasKeychainItem(type, apiKeyKey);
}

MalojaChannel::MalojaChannel(ChannelInstanceID instanceID, std::string displayName,
                             ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      keychain_(std::move(keychain)), client_(platform::dependency<MalojaClientKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()) {}

bool MalojaChannel::isConfigured() const {
    return usableBaseURL(config()) && credential(keychain_, apiKeyKey);
}

std::vector<ChannelTrackAction> MalojaChannel::trackActions() const {
    return {manualScrobbleAction(*this)};
}

void MalojaChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto baseURL = usableBaseURL(config());
    if (!baseURL) throw MalojaError(MalojaError::Case::notConfigured);
    const auto apiKey = credential(keychain_, apiKeyKey);
    if (!apiKey) throw MalojaError(MalojaError::Case::notAuthenticated);

    client_.submitScrobble(*baseURL, *apiKey, MalojaScrobblePayload::from(listen), stop);
    plintha::log(logCategory, listenLogPrefix(listen) + "Scrobbled to Maloja");
    publicationPersistence_.store(listen.listen.id, instanceID(), std::nullopt, std::nullopt);
}

} // namespace orvell
