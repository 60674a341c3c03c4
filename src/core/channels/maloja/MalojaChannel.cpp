/*
 * Hands a listen to the Maloja client with the instance's server and key, and records the
 * publication once the client returns without throwing.
 */
#include "core/channels/maloja/MalojaChannel.h"

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <utility>

namespace orvell {

std::string MalojaChannel::defaultDisplayName() {
    return "Maloja";
}

MalojaChannel::MalojaChannel(ChannelInstanceID instanceID, std::string displayName,
                             ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)) {}

// Manual scrobbling is the one action offered, bound to this channel.
std::vector<ChannelTrackAction> MalojaChannel::trackActions() const {
    return {manualScrobbleAction(*this)};
}

void MalojaChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    // The server is checked before the key, so an instance lacking both reports notConfigured.
    const auto baseURL = usableBaseURL(config());
    if (!baseURL) throw MalojaError(MalojaError::Case::notConfigured);
    const auto apiKey = credential();
    if (!apiKey) throw MalojaError(MalojaError::Case::notAuthenticated);

    // A failed submission throws from here, which skips the success log and recordPublication, so
    // a listen the server refused is not stored as published.
    client().submitScrobble(*baseURL, *apiKey, MalojaScrobblePayload::from(listen), stop);
    plintha::log(logCategory, listenLogPrefix(listen) + "Scrobbled to Maloja");
    recordPublication(listen);
}

} // namespace orvell
