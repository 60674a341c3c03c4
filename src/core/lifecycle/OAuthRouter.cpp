/*
 * Registers one route for each login and passes a callback on in two steps: router.handle() picks
 * the route and decodes its query, then the matching handler queues a block that delivers the URL.
 * The caller must set currentURL before router.handle(), or the handler finds no URL and drops the
 * callback.
 */
#include "core/lifecycle/OAuthRouter.h"

#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"

namespace orvell {

OAuthRouter::OAuthParameters
OAuthRouter::OAuthParameters::decode(const urlschemerouter::QueryItemDecoder& decoder) {
    return {decoder.decode<std::string>("code")};
}

OAuthRouter::OAuthRouter() : router("orvell"), callbacks_(platform::dependency<OAuthCallbackClientKey>()) {
    registerRoutes();
}

void OAuthRouter::registerRoutes() {
    // The handlers run inside router.handle(); the deliveries run after it, once currentURL is
    // cleared, so each takes its own copy of the URL.
    router.route<OAuthParameters>("/activitypub", [this](const OAuthParameters&) {
        if (!currentURL) return;
        platform::MainQueue::shared().post([alive = std::weak_ptr(isAlive_), url = *currentURL] {
            if (alive.expired()) return;
            platform::EventBus::shared().post(std::string(AppEvents::activityPubOAuthCallback), {},
                                              {{"callbackURL", url}});
        });
    });
    router.route<SpotifyOAuthAny>("/spotify", [this](const SpotifyOAuthAny&) {
        if (!currentURL) return;
        // The block copies callbacks_ instead of capturing the router, and holds the router's flag
        // weakly, so a queued delivery does not keep the flag alive.
        platform::MainQueue::shared().post(
            [alive = std::weak_ptr(isAlive_), callbacks = callbacks_, url = *currentURL] {
                if (!alive.expired()) callbacks.spotify(url);
            });
    });
}

} // namespace orvell
