#pragma once

#include "core/channels/activitypub/ActivityPubAPI.h"
#include "core/channels/activitypub/ActivityPubPendingLogin.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace orvell {

// How the login, the channel and the manual post reach ActivityPub servers. Every operation may
// run on any thread, also at the same time, and fails with ActivityPubError.
struct ActivityPubClient {
    // What the user typed as a server (see parseServerInput); no network.
    std::function<std::string(const std::string& input)> parseServerInput;
    // Registers the application on the server; the login goes on in the browser.
    std::function<ActivityPubPendingLogin(const std::string& serverURL, std::stop_token stop)> startOAuth;
    // The access token for the browser's callback to `login`.
    std::function<std::string(const ActivityPubPendingLogin& login, const std::string& callbackURL,
                              std::stop_token stop)>
        completeOAuth;
    // The account's user name.
    std::function<std::string(const std::string& serverURL, const std::string& accessToken,
                              std::stop_token stop)>
        verifyCredentials;
    // How many characters a status may have on the server.
    std::function<std::size_t(const std::string& serverURL, const std::string& accessToken,
                              std::stop_token stop)>
        statusCharacterLimit;
    // The new status's identifier.
    std::function<std::string(const std::string& serverURL, const std::string& accessToken,
                              const std::string& text, ActivityPubPostVisibility visibility,
                              const std::string& idempotencyKey, std::stop_token stop)>
        publishPost;

    static ActivityPubClient forwardingTo(std::shared_ptr<ActivityPubAPI> api);
};

// Live: one ActivityPubAPI for the whole process. Test: fixed answers without a network: the
// server "https://mastodon.example", its authorization page ".../oauth", the token
// "test-access-token", the user "testuser", a limit of 500 characters and the status "12345".
struct ActivityPubClientKey {
    using Value = ActivityPubClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
