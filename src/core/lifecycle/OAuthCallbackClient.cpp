/*
 * Builds both values of the callback client: the live one turns a call of its slot into a posted
 * event that carries the URL as user info, the test one reports the call instead.
 */
#include "core/lifecycle/OAuthCallbackClient.h"

#include "core/events/AppEvents.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/events/EventBus.h"

namespace orvell {

OAuthCallbackClient OAuthCallbackClientKey::liveValue() {
    return {
        .spotify =
            [](const std::string& callbackURL) {
                platform::EventBus::shared().post(std::string(AppEvents::spotifyOAuthCallback), {},
                                                  {{"callbackURL", callbackURL}});
            },
    };
}

OAuthCallbackClient OAuthCallbackClientKey::testValue() {
    using platform::unimplemented;
    return {.spotify = unimplemented<void(const std::string&)>("OAuthCallbackClient.spotify")};
}

} // namespace orvell
