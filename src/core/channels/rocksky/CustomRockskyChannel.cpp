/*
 * Publishes listens and now playing to the Rocksky server named in the instance's configuration.
 * Both operations read the token and the server anew on each call and go through the client that
 * the base class holds. They differ in how they treat trouble: write throws when something is
 * missing and reports failed submissions, while updateNowPlaying returns quietly when it has no
 * token or server.
 */
#include "core/channels/rocksky/CustomRockskyChannel.h"

#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"

#include <utility>

namespace orvell {

namespace {
constexpr auto category = CustomRockskyChannel::logCategory;
} // namespace

std::string CustomRockskyChannel::defaultDisplayName() {
    return "Custom Rocksky instance";
}

CustomRockskyChannel::CustomRockskyChannel(ChannelInstanceID instanceID, std::string displayName,
                                           ChannelInstance::Configuration config,
                                           std::optional<ChannelKeychain> keychain)
    : ScrobblingChannelOf(std::move(instanceID), std::move(displayName), std::move(config),
                          std::move(keychain)),
      errorHandler_(platform::dependency<plintha::ErrorHandlerKey>()) {}

std::vector<ChannelTrackAction> CustomRockskyChannel::trackActions() const {
    return {manualScrobbleAction(*this)};
}

void CustomRockskyChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    // Checked before the server, so an instance that lacks both fails with notAuthenticated.
    if (!token) throw RockskyError(RockskyError::Case::notAuthenticated);
    const auto baseURL = usableBaseURL(config());
    if (!baseURL) throw RockskyError(RockskyError::Case::notConfigured);
    // The two checks above stay outside the try block, so an instance that is not set up raises no
    // error report.
    try {
        client().submitListen(listen, *token, *baseURL, stop);
        plintha::log(category, listenLogPrefix(listen) + "Scrobbled to " + displayName());
        // Comes after the submission, so a refused listen is not recorded. A failure to record is
        // reported and rethrown as well, although the server already has the listen.
        recordPublication(listen);
    } catch (const std::exception& error) {
        reportWriteFailure(*errorHandler_, error, type, *baseURL, listen);
        // Rethrows the original exception, so the caller can still tell a rate limit from other
        // errors.
        throw;
    }
}

void CustomRockskyChannel::updateNowPlaying(const TrackWithContext& listen, std::stop_token stop) const {
    const auto token = credential();
    const auto baseURL = usableBaseURL(config());
    if (!token || !baseURL) return;
    client().submitNowPlaying(listen, *token, *baseURL, stop);
    plintha::log(category, listenLogPrefix(listen) + "Updated Now Playing on " + displayName());
}

} // namespace orvell
