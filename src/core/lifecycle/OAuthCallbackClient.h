#pragma once

#include <functional>
#include <string>

namespace orvell {

// Where the browser logins' callback URLs go: the login features of the ActivityPub and Spotify
// channels. Main queue.
struct OAuthCallbackClient {
    std::function<void(const std::string& callbackURL)> activityPub;
    std::function<void(const std::string& callbackURL)> spotify;
};

// Live: this build has neither channel, so each logs that the callback found no login to finish
// (without the URL, which carries the authorization code). Test: reports
// "OAuthCallbackClient.<operation>".
struct OAuthCallbackClientKey {
    using Value = OAuthCallbackClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
