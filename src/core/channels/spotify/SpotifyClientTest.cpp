/*
 * Checks how stored items become application credentials, how the live client uses them, and how
 * the keychain client stores and clears an account. Each test fills the keychain of the instance
 * "spotify" and works on it through the code under test, then reads the items back to see what was
 * kept. Only the search test needs a server.
 */
#include "core/channels/spotify/SpotifyClient.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/spotify/OAuthTokenProvider.h"
#include "core/channels/spotify/SpotifyKeychainClient.h"
#include "core/channels/spotify/testing/SpotifyTestServer.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using Items = ChannelTestEnvironment::Items;

class SpotifyClientTest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;
};

TEST_F(SpotifyClientTest, theApplicationCredentialsNeedBothItemsNotEmpty) {
    // Each case pairs the stored items with whether credentials should come out; an empty value
    // has to count like a missing one.
    const std::vector<std::pair<Items, bool>> cases{
        {{{"clientID", "id"}, {"clientSecret", "secret"}}, true},
        {{{"clientID", "id"}, {"clientSecret", ""}}, false},
        {{{"clientID", ""}, {"clientSecret", "secret"}}, false},
        {{{"clientID", "id"}}, false},
        {{}, false},
    };
    for (const auto& [items, present] : cases) {
        const auto credentials = storedClientCredentials(environment.instanceKeychain("spotify", items));
        EXPECT_EQ(credentials.has_value(), present) << items.size();
        // A failed expectation above does not end the test, so the value is guarded before it is
        // read.
        if (credentials) {
            EXPECT_EQ(credentials->clientSecret, "secret");
        }
    }
}

TEST_F(SpotifyClientTest, theLiveClientSearchesWithTheApplicationOfTheKeychain) {
    SpotifyTestServer spotify;
    const auto keychain = environment.instanceKeychain(
        "spotify", {{"clientID", SpotifyTestServer::clientID}, {"clientSecret", SpotifyTestServer::clientSecret}});
    // The callback reads the keychain whenever credentials are wanted, not once when the client is
    // made.
    const auto client = SpotifyClient::live(
        std::make_shared<SpotifyAPI>([keychain] { return storedClientCredentials(keychain); }, spotify.hosts()));
    // The first search has to obtain an application token, which takes both stored items.
    EXPECT_TRUE(client.searchByISRC("USUM71703861", std::nullopt, {}));
    // From here on storedClientCredentials gives nothing, so a second token request could not
    // succeed.
    keychain.set("", "clientSecret");
    // The cached application token still serves; a new one would need the secret.
    EXPECT_TRUE(client.searchByArtistTitle("a", "t", std::nullopt, {}));
}

TEST_F(SpotifyClientTest, storingTokensWithoutARefreshTokenKeepsTheStoredOne) {
    const auto keychain = environment.instanceKeychain("spotify", {{"refreshToken", "old-refresh"}});
    const auto client = SpotifyKeychainClient::live(keychain);
    // A refresh token alone does not count as credentials; the access token is what is missing.
    EXPECT_FALSE(client.hasCredentials());
    // 1,700,000,000 seconds is 22:13:20 UTC on 14 November 2023; the added 3,600 give the 23:13:20
    // expected below.
    const platform::Date expiry{std::chrono::seconds(1'700'003'600)};
    client.storeTokens("access", std::nullopt, expiry);
    EXPECT_TRUE(client.hasCredentials());
    EXPECT_EQ(keychain.string("refreshToken"), "old-refresh");
    EXPECT_EQ(keychain.string("tokenExpiresAt"), "2023-11-14T23:13:20Z");
    // A refresh token that is given does replace the old one.
    client.storeTokens("access-2", "new-refresh", expiry);
    EXPECT_EQ(keychain.string("refreshToken"), "new-refresh");
}

TEST_F(SpotifyClientTest, clearingTheAccountKeepsTheApplication) {
    // The application's two items stand beside the five of the account, so the test can tell which
    // group a clear removes.
    const auto keychain = environment.instanceKeychain("spotify", {{"clientID", "id"},
                                                                   {"clientSecret", "secret"},
                                                                   {"accessToken", ""},
                                                                   {"refreshToken", "r"},
                                                                   {"tokenExpiresAt", "2023-11-14T23:13:20Z"},
                                                                   {"userID", "u"},
                                                                   {"username", "Alice"}});
    const auto client = SpotifyKeychainClient::live(keychain);
    // An empty token still counts as stored.
    EXPECT_TRUE(client.hasCredentials());
    EXPECT_EQ(client.username(), "Alice");
    // Tokens, user ID and user name go; the client ID and secret stay, so a new login needs no new
    // application details.
    client.clearCredentials();
    EXPECT_FALSE(client.hasCredentials());
    EXPECT_EQ(client.userID(), std::nullopt);
    EXPECT_EQ(client.username(), std::nullopt);
    EXPECT_EQ(client.clientID(), "id");
    EXPECT_EQ(keychain.string("clientSecret"), "secret");
    EXPECT_EQ(keychain.string("refreshToken"), std::nullopt);
}

TEST_F(SpotifyClientTest, aRefusedWriteStoresNothing) {
    auto keychain = environment.instanceKeychain("spotify");
    // Every write to this keychain now fails, and the failure has to reach the caller instead of
    // being swallowed.
    keychain.setForceSetFailure(true);
    const auto client = SpotifyKeychainClient::live(keychain);
    EXPECT_THROW(client.storeTokens("access", "refresh", {}), platform::KeychainError);
    EXPECT_THROW(client.setUsername("Alice"), platform::KeychainError);
    // No access token may be left behind by the refused call.
    EXPECT_FALSE(client.hasCredentials());
}

} // namespace
} // namespace orvell
