#pragma once

#include <functional>
#include <string>

namespace orvell {

// Where the Spotify login's callback URLs go. Main queue. (The ActivityPub login listens for the
// router's AppEvents::activityPubOAuthCallback itself.)
struct OAuthCallbackClient {
    std::function<void(const std::string& callbackURL)> spotify;
};

// Live: announces the Spotify redirect as AppEvents::spotifyOAuthCallback, which the Spotify pane
// hears while it is on screen; with no pane shown the redirect finishes no login. Test: reports
// "OAuthCallbackClient.<operation>".
struct OAuthCallbackClientKey {
    using Value = OAuthCallbackClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
