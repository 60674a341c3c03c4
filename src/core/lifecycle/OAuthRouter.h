#pragma once

#include "core/lifecycle/OAuthCallbackClient.h"
#include "packages/urlschemerouter/URLSchemeRouter.h"

#include <memory>
#include <optional>
#include <string>

namespace orvell {

// Takes the browser logins' callbacks, "orvell://oauth/activitypub" (with the query item "code")
// and "orvell://oauth/spotify" (any query), and hands the whole URL to the login it belongs to:
// announced as AppEvents::activityPubOAuthCallback ("callbackURL" in the user info) for the
// ActivityPub login, handed to the callback client's slot for Spotify.
// An ActivityPub callback without a code (a refused authorization) is dropped without a report.
// Main queue.
class OAuthRouter {
public:
    struct OAuthParameters {
        std::string code;
        static OAuthParameters decode(const urlschemerouter::QueryItemDecoder& decoder);
    };
    struct SpotifyOAuthAny {
        static SpotifyOAuthAny decode(const urlschemerouter::QueryItemDecoder&) { return {}; }
    };

    // Reads the callback client now.
    OAuthRouter();

    OAuthRouter(const OAuthRouter&) = delete;
    OAuthRouter& operator=(const OAuthRouter&) = delete;

    // The routes' input does not carry the whole URL, so the URL being handled is kept here for
    // the duration of one router.handle() call.
    std::optional<std::string> currentURL;
    urlschemerouter::URLSchemeRouter router;

private:
    void registerRoutes();

    OAuthCallbackClient callbacks_;
    // Deliveries queued on the main queue check it, so none runs after the router is gone.
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);
};

} // namespace orvell
