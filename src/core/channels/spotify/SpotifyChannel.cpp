/*
 * Turns likes into library calls made with a user token, and builds the menu actions from the page
 * the enrichment carries. The constructor gives the token provider the channel's keychain, a
 * refresh handler and a test for refused grants, so like and unlike only ask it for a token and
 * pass that on. The Spotify client is taken from the dependencies at two moments: the refresh
 * handler keeps the one found at construction, while the library calls look it up anew each time.
 */
#include "core/channels/spotify/SpotifyChannel.h"

#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "core/channels/spotify/SpotifyKeychainClient.h"
#include "core/channels/spotify/SpotifyTrackURL.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainError.h"
#include "platform/l10n/Localized.h"

#include <chrono>
#include <utility>

namespace orvell {

namespace {

// An enrichment without an external ID gives the same empty result as a missing enrichment, so
// callers need a single check.
std::optional<std::string> spotifyTrackID(const TrackWithContext& listen) {
    const auto found = listen.enrichments.find(ChannelType::spotify);
    if (found == listen.enrichments.end()) return std::nullopt;
    return found->second.externalID;
}

std::optional<std::string> spotifyPage(const TrackWithContext& listen) {
    return spotifyTrackURL(listen.enrichments);
}

} // namespace

std::string SpotifyChannel::defaultDisplayName() {
    return "Spotify";
}

bool SpotifyChannel::isTypeConfigured() {
    return isConfigured(ChannelKeychain(ChannelInstanceID{"spotify"}));
}

bool SpotifyChannel::isConfigured(const ChannelKeychain& keychain) {
    // The expiry item is left out on purpose: an outdated access token can still be renewed with
    // the other items.
    for (const auto* key : {"clientID", "clientSecret", "accessToken", "refreshToken"}) {
        const auto value = readableItem(keychain, key);
        if (!value || value->empty()) return false;
    }
    return true;
}

OAuthTokenProvider::RefreshHandler SpotifyChannel::tokenRefreshHandler(ChannelKeychain keychain,
                                                                       SpotifyClient client) {
    // The handler owns its keychain and client, so it holds no reference to the channel. The
    // client ID is read at each refresh, so a changed one counts from the next refresh on.
    return [keychain = std::move(keychain), client = std::move(client)](const std::string& refreshToken) {
        const auto clientID = readableItem(keychain, "clientID");
        if (!clientID) throw SpotifyError(SpotifyError::Case::notConfigured);
        // The empty stop token never signals, so stopping the like that needed the token does not
        // cancel a refresh already under way.
        const auto response = client.refreshToken(refreshToken, *clientID, {});
        // The clock is read after the answer arrives: an answer at 12:00:00 with expiresIn 3600
        // expires at 13:00:00.
        const auto now = platform::dependency<platform::DateGeneratorKey>().now();
        return OAuthTokenResult{.accessToken = response.accessToken,
                                .refreshToken = response.refreshToken,
                                .expiresAt = now + std::chrono::seconds(response.expiresIn)};
    };
}

// Rethrowing is how the type behind the pointer is found, so `failure` must not be null. Anything
// but a SpotifyError counts as not refused.
bool SpotifyChannel::isGrantRefused(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SpotifyError& error) {
        return error.refusesGrant();
    } catch (...) {
        return false;
    }
}

// keychain_ is declared before tokenProvider_ and so is set first; the provider and its handler
// copy the member because the parameter has already been moved from.
SpotifyChannel::SpotifyChannel(ChannelInstanceID instanceID, std::string displayName,
                               ChannelInstance::Configuration config, ChannelKeychain keychain)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      keychain_(std::move(keychain)),
      tokenProvider_(std::make_shared<OAuthTokenProvider>(
          keychain_,
          OAuthCredentialKeys{
              .accessToken = "accessToken", .refreshToken = "refreshToken", .tokenExpiresAt = "tokenExpiresAt"},
          tokenRefreshHandler(keychain_, platform::dependency<SpotifyClientKey>()), &SpotifyChannel::isGrantRefused)) {}

bool SpotifyChannel::isConfigured() const {
    return isConfigured(keychain_);
}

std::vector<ChannelTrackAction> SpotifyChannel::trackActions() const {
    return {
        showTrackAction(platform::localized("channel.trackAction.spotify.show", "Show track on Spotify",
                                            "Menu action that opens the selected track on Spotify. Spotify is a "
                                            "protected service name and must remain verbatim."),
                        spotifyPage),
        copyLinkAction(platform::localized("channel.trackAction.spotify.copyLink", "Copy Spotify track link",
                                           "Menu action that copies the selected track link for Spotify. Spotify "
                                           "is a protected service name and must remain verbatim."),
                       spotifyPage),
    };
}

void SpotifyChannel::write(const TrackWithContext&, std::stop_token) const {}

// The ID check comes before the token request, so a track unknown to Spotify causes no refresh and
// no error, even with no account connected.
void SpotifyChannel::like(const TrackWithContext& listen, std::stop_token stop) const {
    const auto trackID = spotifyTrackID(listen);
    if (!trackID) return;
    const auto token = tokenProvider_->validAccessToken(stop);
    // Two different IDs go along: the first names the track at Spotify, the other is the internal
    // one.
    platform::dependency<SpotifyClientKey>().saveToLibrary(*trackID, token, listen.track.id, stop);
}

void SpotifyChannel::unlike(const TrackWithContext& listen, std::stop_token stop) const {
    const auto trackID = spotifyTrackID(listen);
    if (!trackID) return;
    const auto token = tokenProvider_->validAccessToken(stop);
    platform::dependency<SpotifyClientKey>().removeFromLibrary(*trackID, token, listen.track.id, stop);
}

} // namespace orvell
