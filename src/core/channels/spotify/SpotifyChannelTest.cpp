/*
 * Runs the channel against a local test server and a test keychain, so a like passes through the
 * real token provider and API client. Each test picks the stored items and the remaining life of
 * the access token, which decides whether a like goes straight to the library or refreshes first.
 * Results are read back from the server's library and requests, and from the keychain.
 */
#include "core/channels/spotify/SpotifyChannel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "core/channels/spotify/SpotifyKeychainClient.h"
#include "core/channels/spotify/testing/SpotifyTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Items = ChannelTestEnvironment::Items;

// ID and page are set independently, so tests can show that likes depend on the ID alone and menu
// actions on the page alone.
TrackWithContext withSpotifyTrack(std::optional<std::string> trackID, std::optional<std::string> url) {
    auto enrichment = sampleEnrichment(ChannelType::spotify, std::move(url), std::nullopt);
    enrichment.externalID = std::move(trackID);
    return withEnrichments(sampleListen(), {enrichment});
}

// The dependency scope uses the server's hosts, so it is declared after the server and is
// destroyed before it. The API gets no application credentials; the calls tested here have to work
// with user tokens and the stored client ID.
class SpotifyChannelTest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;
    SpotifyTestServer spotify;
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<SpotifyClientKey>(SpotifyClient::live(std::make_shared<SpotifyAPI>(
            [] { return std::optional<SpotifyClientCredentials>(); }, spotify.hosts())));
    }};

    // An account connected through the login, its access token expiring in `expiresIn`.
    Items connected(std::chrono::seconds expiresIn) {
        // The order of the items matters: tests reach the client ID as the first, the access token
        // as items[2] and the refresh token as items[3], with the expiry behind the four required
        // ones.
        const auto [access, refresh] = spotify.issueUserTokens();
        return {{"clientID", SpotifyTestServer::clientID},
                {"clientSecret", SpotifyTestServer::clientSecret},
                {"accessToken", access},
                {"refreshToken", refresh},
                {"tokenExpiresAt", tokenExpiryText(environment.client().now() + expiresIn)}};
    }

    // The items are placed in the instance's keychain before the channel is built, so the channel
    // and the static type check look at the same data.
    SpotifyChannel channel(const Items& items, const std::string& instanceID = "spotify") {
        return SpotifyChannel(ChannelInstanceID{instanceID}, "Spotify", {},
                              environment.instanceKeychain(instanceID, items));
    }
};

TEST_F(SpotifyChannelTest, itIsConfiguredWithAllFourItemsNotEmpty) {
    // The token ran out an hour ago, yet the channel must still count as configured.
    auto items = connected(std::chrono::seconds(-3600));
    EXPECT_TRUE(channel(items).isConfigured());
    EXPECT_TRUE(SpotifyChannel::isTypeConfigured());
    // Indexes 0 to 3 are the required items; index 4, the expiry, is not tried.
    for (std::size_t index = 0; index < 4; ++index) {
        auto emptied = items;
        emptied[index].second = "";
        EXPECT_FALSE(channel(emptied).isConfigured()) << emptied[index].first;
        auto missing = items;
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(index));
        // The name comes from `emptied`, since in `missing` the item at this index is already
        // gone.
        EXPECT_FALSE(channel(missing).isConfigured()) << emptied[index].first;
    }
    // The type asks the instance "spotify" only.
    channel({}, "spotify");
    channel(items, "spotify-2");
    EXPECT_FALSE(SpotifyChannel::isTypeConfigured());
}

TEST_F(SpotifyChannelTest, aLikeSavesTheEnrichedTrackAndAnUnlikeRemovesIt) {
    auto liking = channel(connected(std::chrono::hours(1)));
    const auto listen = withSpotifyTrack("t1", std::nullopt);
    liking.like(listen, {});
    EXPECT_EQ(spotify.library(), (std::set<std::string>{"spotify:track:t1"}));
    liking.unlike(listen, {});
    EXPECT_TRUE(spotify.library().empty());
    // With an hour left on the token, neither call may have asked for a new one.
    EXPECT_TRUE(spotify.requests("/api/token").empty());
    // The library lines name the internal track.
    EXPECT_THAT(environment.logged(SpotifyAPI::logCategory, platform::SystemLogLevel::info).at(0),
                ::testing::StartsWith("[" + listen.track.id.toString() + "] "));
}

TEST_F(SpotifyChannelTest, aTrackWithoutSpotifyIDIsLeftAloneWithoutAToken) {
    // No token is stored, so asking for one would throw; the test passes only if the ID is checked
    // first.
    auto liking = channel({});
    liking.like(sampleListen(), {});
    // This track has a page that contains an ID, but no external ID: the channel must not take the
    // ID from the link.
    liking.unlike(withSpotifyTrack(std::nullopt, "https://open.spotify.com/track/t1"), {});
    EXPECT_TRUE(spotify.requests().empty());
}

TEST_F(SpotifyChannelTest, anExpiredTokenIsRefreshedWithTheStoredClientIDAndKept) {
    // The token still has 30 seconds to live, and the provider is expected to renew it all the
    // same.
    const auto items = connected(std::chrono::seconds(30));
    auto liking = channel(items);
    // The server now answers a refresh without a new refresh token.
    spotify.setRotatesRefreshTokens(false);
    liking.like(withSpotifyTrack("t1", std::nullopt), {});
    EXPECT_EQ(spotify.library().size(), 1u);
    const ChannelKeychain keychain(ChannelInstanceID{"spotify"});
    EXPECT_NE(keychain.string("accessToken"), items[2].second);
    // Without a new refresh token the stored one stays; the expiry is an hour after the refresh.
    EXPECT_EQ(keychain.string("refreshToken"), items[3].second);
    EXPECT_EQ(keychain.string("tokenExpiresAt"), tokenExpiryText(environment.client().now() + std::chrono::hours(1)));
}

TEST_F(SpotifyChannelTest, aRevokedRefreshTokenDisconnectsTheAccountButAnOfflineServiceDoesNot) {
    // No lifetime is left, so each like must refresh first and meets the answer queued for the
    // token endpoint.
    auto items = connected(std::chrono::seconds(0));
    // A 503 says nothing about the grant, so the tokens stay and the same channel can try again
    // below.
    spotify.answerNext("/api/token", {{.status = 503}});
    auto liking = channel(items);
    EXPECT_THROW(liking.like(withSpotifyTrack("t1", std::nullopt), {}), OAuthTokenError);
    EXPECT_TRUE(liking.isConfigured());

    // This answer refuses the grant itself, upon which the provider drops the stored tokens and
    // the channel is no longer configured.
    spotify.answerNext("/api/token", {{.status = 400, .body = R"({"error":"invalid_grant"})"}});
    EXPECT_THROW(liking.like(withSpotifyTrack("t1", std::nullopt), {}), OAuthTokenError);
    EXPECT_FALSE(liking.isConfigured());
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"spotify"}).string("refreshToken"), std::nullopt);
    EXPECT_TRUE(spotify.library().empty());
}

TEST_F(SpotifyChannelTest, aRefreshWithoutClientIDFailsNotConfigured) {
    auto items = connected(std::chrono::seconds(0));
    // The first item is the client ID, which the refresh handler needs before it can send
    // anything.
    items.erase(items.begin());
    try {
        channel(items).like(withSpotifyTrack("t1", std::nullopt), {});
        FAIL() << "no failure";
    } catch (const OAuthTokenError& error) {
        ASSERT_EQ(error.errorCase(), OAuthTokenError::Case::refreshFailed);
        // The outer error only says that the refresh failed; the handler's own SpotifyError
        // travels inside as an exception pointer and has to be rethrown to be examined.
        try {
            std::rethrow_exception(error.underlying());
        } catch (const SpotifyError& underlying) {
            EXPECT_EQ(underlying.errorCase(), SpotifyError::Case::notConfigured);
        }
    }
}

TEST_F(SpotifyChannelTest, serviceErrorsOfTheLibraryCallReachTheCallerUnchanged) {
    auto liking = channel(connected(std::chrono::hours(1)));
    // The token is still good, so the 429 hits the library call itself and arrives as a
    // SpotifyError, not wrapped in an OAuthTokenError.
    spotify.answerNext("/v1/me/library", {{.status = 429}});
    const auto error = failureOf<SpotifyError>([&] { liking.like(withSpotifyTrack("t1", std::nullopt), {}); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isRateLimited());
}

TEST_F(SpotifyChannelTest, theActionsFollowTheSpotifyPage) {
    // The keychain is empty: the menu actions do not need a connected account.
    const auto actions = channel({}).trackActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].id, "open");
    EXPECT_EQ(actions[0].label(sampleListen()), "Show track on Spotify");
    EXPECT_EQ(actions[1].id, "copyLink");
    EXPECT_EQ(actions[1].label(sampleListen()), "Copy Spotify track link");

    const std::string page = "https://open.spotify.com/track/t1";
    // An ID alone is not enough, as no link is built from it.
    EXPECT_FALSE(actions[0].isAvailable(withSpotifyTrack("t1", std::nullopt)));
    const auto withPage = withSpotifyTrack(std::nullopt, page);
    EXPECT_TRUE(actions[0].isAvailable(withPage));
    EXPECT_TRUE(actions[1].isAvailable(withPage));
    actions[0].perform(withPage, {});
    // The second sub-action copies a Markdown link with artist and title as its text.
    actions[1].subActions.at(1).perform(withPage, {});
    EXPECT_THAT(environment.openedURLs(), ElementsAre(page));
    EXPECT_THAT(environment.pasteboardTexts(), ElementsAre("[Massive Attack - Teardrop](" + page + ")"));
}

} // namespace
} // namespace orvell
