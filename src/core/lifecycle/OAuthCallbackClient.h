#pragma once

#include <functional>
#include <string>

namespace orvell {

// Where the Spotify login's callback URLs go. Main queue. (The ActivityPub login listens for the
// router's AppEvents::activityPubOAuthCallback itself.)
struct OAuthCallbackClient {
    std::function<void(const std::string& callbackURL)> spotify;
};

// Live: this build has no Spotify channel, so it logs that the callback found no login to finish
// (without the URL, which carries the authorization code). Test: reports
// "OAuthCallbackClient.<operation>".
struct OAuthCallbackClientKey {
    using Value = OAuthCallbackClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
