/*
 * Sends listens to the server that the channel instance names and keeps a local record of the ones
 * sent. Settings shared by the whole type supply only the default name and part of the answer to
 * whether the type is configured; sending reads the instance's own configuration and credential. A
 * write goes from token to client to log to publication record, while a Now Playing update uses
 * the same client but records nothing.
 */
#include "core/channels/listenbrainz/LBCompatible1Channel.h"

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "plintha/strings/StringExtensions.h"

#include <utility>

namespace orvell {

namespace {
constexpr auto category = LBCompatible1Channel::logCategory;
} // namespace

std::string LBCompatible1Channel::defaultDisplayName() {
    const auto stored =
        platform::dependency<platform::UserDefaultsKey>()->stringValue("lbCompatible1DisplayName");
    // Blankness only decides whether the setting counts; the text itself is returned untrimmed, so
    // "  Koito  " keeps its spaces.
    if (stored && !plintha::isBlank(*stored)) return *stored;
    return platform::localized("channel.type.listenBrainzCompatible", "ListenBrainz-compatible",
                               "The name of a channel to a server that offers the ListenBrainz API");
}

bool LBCompatible1Channel::isTypeConfigured() {
    const auto baseURL =
        platform::dependency<platform::UserDefaultsKey>()->stringValue("lbCompatible1BaseURL");
    if (!baseURL || plintha::isBlank(*baseURL)) return false;
    return ScrobblingChannelOf::isTypeConfigured();
}

LBCompatible1Channel::LBCompatible1Channel(ChannelInstanceID instanceID, std::string displayName,
                                           ChannelInstance::Configuration config,
                                           std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)),
      errorHandler_(platform::dependency<plintha::ErrorHandlerKey>()) {}

std::string LBCompatible1Channel::baseURL() const {
    // A missing key becomes an empty string, which the client refuses as notConfigured, so callers
    // need no check of their own.
    return configValue(config(), "baseURL").value_or("");
}

std::vector<ChannelTrackAction> LBCompatible1Channel::trackActions() const {
    return {manualScrobbleAction(*this)};
}

void LBCompatible1Channel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    if (!token) throw ListenBrainzError(ListenBrainzError::Case::notAuthenticated);
    const auto server = baseURL();
    // The block covers recordPublication as well as the sending: when the store fails, the error
    // is reported and rethrown although the server already has the listen.
    try {
        client().submitListen(listen, *token, server, stop);
        plintha::log(category, listenLogPrefix(listen) + "Scrobbled to " + displayName());
        recordPublication(listen);
    } catch (const std::exception& error) {
        reportWriteFailure(*errorHandler_, error, type, server, listen);
        // A bare throw passes on the original exception with its own type; "throw error" would
        // slice it to std::exception.
        throw;
    }
}

void LBCompatible1Channel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    if (!token) return;
    client().submitNowPlaying(listen, *token, baseURL(), stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing on " + displayName());
}

} // namespace orvell
