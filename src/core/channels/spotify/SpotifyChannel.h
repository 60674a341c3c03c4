#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/channels/spotify/OAuthTokenProvider.h"
#include "core/channels/spotify/SpotifyClient.h"
#include "core/database/ChannelInstance.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// Mirrors the user's likes into the saved tracks of the connected Spotify account, and offers to
// open or copy a track's Spotify link. The Spotify track is the one the enrichment found (its
// spotify enrichment's external identifier and page); the channel never searches. The account
// lives in the instance's keychain (see SpotifyKeychainClient); the token provider renews its
// user token before each library call.
class SpotifyChannel final : public OutputChannelOf<SpotifyChannel> {
public:
    static constexpr ChannelType type = ChannelType::spotify;

    static std::string defaultDisplayName();
    // Whether the instance "spotify" is configured.
    static bool isTypeConfigured();
    // Whether the keychain holds a non-empty client ID, client secret, access token and refresh
    // token; the token's expiry plays no part.
    static bool isConfigured(const ChannelKeychain& keychain);
    // The refresh grant for the instance of `keychain`, with the client ID stored there; throws
    // SpotifyError notConfigured when it cannot be read, and the client's errors.
    static OAuthTokenProvider::RefreshHandler tokenRefreshHandler(ChannelKeychain keychain, SpotifyClient client);
    // Whether a refresh failure means the stored tokens are revoked.
    static bool isGrantRefused(const std::exception_ptr& failure);

    // The token provider refreshes with the spotifyClient dependency in force now.
    SpotifyChannel(ChannelInstanceID instanceID, std::string displayName, ChannelInstance::Configuration config,
                   ChannelKeychain keychain);

    bool isConfigured() const override;
    // "open" and "copyLink" for a track whose Spotify page the enrichment found.
    std::vector<ChannelTrackAction> trackActions() const override;
    // Publishes nothing.
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
    // Save to and remove from the library; nothing for a track without a Spotify track ID. Throw
    // OAuthTokenError without a valid token, and SpotifyError.
    void like(const TrackWithContext& listen, std::stop_token stop) const override;
    void unlike(const TrackWithContext& listen, std::stop_token stop) const override;

private:
    ChannelKeychain keychain_;
    std::shared_ptr<OAuthTokenProvider> tokenProvider_;
};

} // namespace orvell
