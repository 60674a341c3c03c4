/*
 * Checks LastFMClient from the outside: the forwarding client runs against LastFMTestServer, which
 * records the calls it receives, and the test value runs on its own. The fixture builds a real
 * LastFMAPI on the server's origin, so a client call passes through signing and HTTP before the
 * assertions read the recorded parameters. The origin tests change settings and read the addresses
 * again.
 */
#include "core/channels/lastfm/LastFMClient.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/lastfm/LastFMAPI.h"
#include "core/channels/scrobbling/testing/LastFMTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvell {
namespace {

// Letters and digits only, so percent-encoding leaves the key as it is and the expected addresses
// below can contain it unchanged.
const std::string apiKey = "0123456789abcdef0123456789abcdef";
const std::string apiSecret = "the-shared-secret";
const std::string sessionKey{LastFMTestServer::defaultSessionKey};

// Members are initialised in the order declared: the server must come before the client, whose
// initialiser reads server.origin().
class LastFMClientTest : public testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    ClientTestEnvironment environment;
    LastFMTestServer server{apiKey, apiSecret};
    LastFMClient client =
        LastFMClient::forwardingTo(std::make_shared<LastFMAPI>(apiKey, apiSecret, server.origin()));
};

TEST_F(LastFMClientTest, EveryOperationReachesTheOneAPI) {
    // The token has to count as authorised before getSession exchanges it; the test server stands
    // in for the user's step in the browser.
    server.authoriseToken();
    const auto session = client.getSession(client.getToken({}), {});
    client.scrobble(sampleListen(), session.key, {});
    client.updateNowPlaying(sampleListen(), session.key, {});
    client.loveTrack("Massive Attack", "Teardrop", session.key, std::nullopt, {});
    client.unloveTrack("Massive Attack", "Teardrop", session.key, std::nullopt, {});
    // Set before both look-ups, so that they meet the same track and differ only in the user name
    // sent.
    server.setTrack({{"userloved", "1"}});
    const auto anonymous = client.getTrackInfo("Massive Attack", "Teardrop", std::nullopt, {});
    const auto loved =
        client.getTrackInfoWithSentiment("Massive Attack", "Teardrop", "alice", std::nullopt, {});

    EXPECT_TRUE(client.validateSession(session.key, {}));
    EXPECT_EQ(session.key, sessionKey);
    EXPECT_TRUE(loved.userLoved);
    // The index follows the order of the calls above: 0 is the look-up without a user, 1 the one
    // for "alice".
    EXPECT_FALSE(server.calls("track.getInfo").at(0).parameters.contains("username"));
    EXPECT_EQ(server.calls("track.getInfo").at(1).parameters.at("username"), "alice");
    // "user.getInfo" is the request behind validateSession, so that call has to come before this
    // loop. "track.getInfo" is absent because it was called twice.
    for (const auto* method : {"auth.getToken", "auth.getSession", "track.scrobble", "track.updateNowPlaying",
                               "track.love", "track.unlove", "user.getInfo"}) {
        EXPECT_EQ(server.calls(method).size(), 1u) << method;
    }
    (void)anonymous;
}

TEST_F(LastFMClientTest, TheAuthorisationPageNamesKeyThenToken) {
    EXPECT_EQ(client.authURL("tok3n"), "https://www.last.fm/api/auth/?api_key=" + apiKey + "&token=tok3n");

    // The trailing slash must not be doubled in the address, and the client made earlier must pick
    // up the new setting.
    settings->set("lastFMWebsiteOrigin", std::string("http://127.0.0.1:8123/"));
    EXPECT_EQ(client.authURL("tok3n"), "http://127.0.0.1:8123/api/auth/?api_key=" + apiKey + "&token=tok3n");
    EXPECT_EQ(client.authURL("a&token=forged#x"),
              "http://127.0.0.1:8123/api/auth/?api_key=" + apiKey + "&token=a%26token%3Dforged%23x")
        << "a token cannot add to the page's address";
    // Composing the page three times has sent nothing to the server.
    EXPECT_TRUE(server.http().requests().empty());
}

TEST_F(LastFMClientTest, ThePublicOriginsCanBeReplacedThroughTheirSettings) {
    EXPECT_EQ(lastFMAPIOrigin(), "https://ws.audioscrobbler.com");
    EXPECT_EQ(lastFMWebsiteOrigin(), "https://www.last.fm");
    // The defaults are read first, because from here on the settings replace them.
    settings->set("lastFMAPIOrigin", server.origin());
    settings->set("lastFMWebsiteOrigin", std::string(" "));
    EXPECT_EQ(lastFMAPIOrigin(), server.origin());
    EXPECT_EQ(lastFMWebsiteOrigin(), "https://www.last.fm") << "a blank setting counts as none";
    // The API itself adds "/2.0/" to the origin, so the setting must not contain it.
    EXPECT_EQ(LastFMAPI(apiKey, apiSecret, lastFMAPIOrigin()).rootURL(), server.origin() + "/2.0/");
}

// Needs no fixture, since no server or API takes part.
TEST(LastFMClientKey, TheTestValueAnswersSampleDataWithoutARequest) {
    const auto client = LastFMClientKey::testValue();

    EXPECT_EQ(client.getToken({}), LastFMClientKey::sampleToken);
    EXPECT_EQ(client.getSession("any", {}),
              (LastFMSession{.key = std::string(LastFMClientKey::sampleSessionKey),
                             .username = std::string(LastFMClientKey::sampleUsername)}));
    EXPECT_TRUE(client.validateSession("any key at all", {}));
    EXPECT_EQ(client.getTrackInfo("A", "B", std::nullopt, {}), LastFMClientKey::sampleTrackInfo());
    EXPECT_EQ(client.getTrackInfoWithSentiment("A", "B", "u", std::nullopt, {}),
              LastFMClientKey::sampleTrackInfo());
    EXPECT_EQ(client.authURL("t"), LastFMClientKey::sampleAuthURL);
    // These four return nothing to compare; the test passes if they can be called, which an empty
    // std::function would refuse by throwing.
    client.scrobble(sampleListen(), "k", {});
    client.updateNowPlaying(sampleListen(), "k", {});
    client.loveTrack("A", "B", "k", std::nullopt, {});
    client.unloveTrack("A", "B", "k", std::nullopt, {});
}

} // namespace
} // namespace orvell
