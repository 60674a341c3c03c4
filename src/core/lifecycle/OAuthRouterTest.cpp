/*
 * Checks the path from a received URL to its delivery. The fixture fills the Spotify slot and
 * observes the ActivityPub event, and both write to one list, so a test sees which way a callback
 * went and that it went only that way. Queued deliveries run when a test drains the manual main
 * queue.
 */
#include "core/lifecycle/OAuthRouter.h"

#include "core/events/AppEvents.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace orvell {
namespace {

platform::ManualMainQueue& mainQueue() {
    // A reference cast throws std::bad_cast if the shared queue is not a manual one, so a manual
    // queue must be installed before a test gets here.
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

class OAuthRouterTest : public testing::Test {
protected:
    // As the application delegate hands a URL over.
    void receive(const std::string& url) {
        router->currentURL = url;
        router->router.handle(url);
        router->currentURL.reset();
        // The routes only queue their deliveries, so the list would still be empty without this
        // drain.
        mainQueue().drain();
    }

    std::vector<std::string> deliveries;
    // Must stay declared above the router: members are built in order of declaration, and the
    // router reads the callback client in its constructor.
    platform::DependencyScope scope{[this](platform::DependencyValues& values) {
        values.set<OAuthCallbackClientKey>(
            {.spotify = [this](const std::string& url) { deliveries.push_back("slot spotify " + url); }});
    }};
    platform::EventObservation observation = platform::EventBus::shared().observe(
        std::string(AppEvents::activityPubOAuthCallback), platform::Delivery::postingThread,
        [this](const platform::Event& event) {
            EXPECT_FALSE(event.object.has_value());
            deliveries.push_back("event " + std::any_cast<std::string>(event.userInfo.at("callbackURL")));
        });
    std::optional<OAuthRouter> router{std::in_place};
};

TEST_F(OAuthRouterTest, ActivityPubCallbackIsAnnouncedToTheLogin) {
    receive("orvell://oauth/activitypub?code=abc&state=xyz");
    EXPECT_EQ(deliveries, (std::vector<std::string>{"event orvell://oauth/activitypub?code=abc&state=xyz"}));
}

TEST_F(OAuthRouterTest, ActivityPubCallbackWithoutCodeIsDropped) {
    receive("orvell://oauth/activitypub?error=access_denied");
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(OAuthRouterTest, SpotifyTakesAnyCallbackWithoutAnnouncement) {
    receive("orvell://oauth/spotify?error=access_denied");
    receive("orvell://oauth/spotify");
    EXPECT_EQ(deliveries, (std::vector<std::string>{"slot spotify orvell://oauth/spotify?error=access_denied",
                                                    "slot spotify orvell://oauth/spotify"}));
}

TEST_F(OAuthRouterTest, NothingIsDeliveredWithoutACurrentURLOrOnceTheRouterIsGone) {
    // With currentURL unset the handler returns before it queues anything.
    router->router.handle("orvell://oauth/spotify?code=1");
    mainQueue().drain();
    router->currentURL = "orvell://oauth/spotify?code=2";
    router->router.handle("orvell://oauth/spotify?code=2");
    // The second delivery is already queued at this point; destroying the router expires its weak
    // pointer, so the drain runs the block without a call to the slot.
    router.reset();
    mainQueue().drain();
    EXPECT_TRUE(deliveries.empty());
}

} // namespace
} // namespace orvell
