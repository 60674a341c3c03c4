#pragma once

#include "core/channels/activitypub/ActivityPubError.h"
#include "core/channels/activitypub/ActivityPubPendingLogin.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"

#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The Mastodon REST API of the server the user chose: the browser login (application
// registration, authorization page, token exchange), the account behind a token and new statuses.
// Every server URL is checked before a request goes out (https, or http to this computer). Fails
// with ActivityPubError. Keeps no state; safe to use from many threads at once.
class ActivityPubAPI {
public:
    static constexpr std::string_view logCategory = "ActivityPubAPI";
    static constexpr std::string_view clientName = "Orvell";
    static constexpr std::string_view redirectURI = "orvell://oauth/activitypub";
    static constexpr std::string_view scopes = "write:statuses read:accounts";
    // The application's home page, which the server shows beside the registered application.
    static constexpr std::string_view website = "https://orvell.app";

    // Reads the clock dependency.
    ActivityPubAPI();

    ActivityPubAPI(const ActivityPubAPI&) = delete;
    ActivityPubAPI& operator=(const ActivityPubAPI&) = delete;

    // Registers the application on the server and gives the login to continue in the browser,
    // with a new random state.
    ActivityPubPendingLogin startOAuth(const std::string& serverURL, std::stop_token stop = {});
    // Exchanges the authorization code of the callback for an access token with the login's
    // registration, on the login's server.
    std::string completeOAuth(const ActivityPubPendingLogin& login, const std::string& callbackURL,
                              std::stop_token stop = {});
    // The user name of the account behind the token ("username", else "acct").
    std::string verifyCredentials(const std::string& serverURL, const std::string& accessToken,
                                  std::stop_token stop = {});
    // Posts the text unchanged and gives the new status's identifier. The server keeps the first
    // answer to an `idempotencyKey` for a while, so a post repeated after a lost answer is not
    // published twice.
    std::string publishPost(const std::string& serverURL, const std::string& accessToken,
                            const std::string& text, ActivityPubPostVisibility visibility,
                            const std::string& idempotencyKey, std::stop_token stop = {});

private:
    const HttpSession session_;
    const JitteredRetryPolicy loginRetrier_;
    const JitteredRetryPolicy postRetrier_;
};

} // namespace orvell
