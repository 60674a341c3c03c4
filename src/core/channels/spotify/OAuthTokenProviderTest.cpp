/*
 * Runs the provider against a keychain filled by each test and a handler that counts its calls and
 * passes them on to `answer`, which a test may replace. Expiries are given relative to one instant
 * read at set-up. Refusals are judged by the Spotify channel's own predicate, so the tests also
 * fix which Spotify errors cost the stored tokens and which leave them.
 */
#include "core/channels/spotify/OAuthTokenProvider.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/spotify/SpotifyChannel.h"
#include "core/channels/spotify/SpotifyError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace orvell {
namespace {

using Items = ChannelTestEnvironment::Items;

// The environment is declared first because the initializer of `now` reads it. The lambdas capture
// the fixture, so a provider must not outlive it.
class OAuthTokenProviderTest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;
    platform::Date now = environment.client().now();
    std::atomic<int> calls = 0;
    // The default answer issues no refresh token, so tests using it can check that the stored one
    // stays. It also checks which refresh token the provider sends.
    std::function<OAuthTokenResult(const std::string&)> answer = [this](const std::string& refreshToken) {
        EXPECT_EQ(refreshToken, "refresh-1");
        return OAuthTokenResult{.accessToken = "access-2", .refreshToken = std::nullopt,
                                .expiresAt = now + std::chrono::hours(1)};
    };

    ChannelKeychain keychain(const Items& items) { return environment.instanceKeychain("spotify", items); }

    Items storedTokens(const std::string& expiry) {
        return {{"accessToken", "access-1"}, {"refreshToken", "refresh-1"}, {"tokenExpiresAt", expiry}};
    }

    OAuthTokenProvider provider(const ChannelKeychain& keychain) {
        // Returned as a temporary, which is built in place: the provider holds a mutex and can be
        // neither copied nor moved.
        return OAuthTokenProvider(
            keychain, {.accessToken = "accessToken", .refreshToken = "refreshToken", .tokenExpiresAt = "tokenExpiresAt"},
            [this](const std::string& refreshToken) {
                ++calls;
                // `answer` is looked up at each call, so a test may replace it before or after
                // building the provider.
                return answer(refreshToken);
            },
            &SpotifyChannel::isGrantRefused);
    }

    std::string expiryIn(std::chrono::seconds seconds) const { return tokenExpiryText(now + seconds); }
};

TEST(TokenExpiryText, isUTCWithWholeSecondsAndNothingElseParses) {
    // The 750 milliseconds are dropped and not rounded up, so the text ends in :20 and not :21.
    const platform::Date date{std::chrono::milliseconds(1'700'000'000'750)};
    EXPECT_EQ(tokenExpiryText(date), "2023-11-14T22:13:20Z");
    EXPECT_EQ(parseTokenExpiry("2023-11-14T22:13:20Z"), platform::Date(std::chrono::seconds(1'700'000'000)));
    // In order: a fraction, no time, an offset for the Z, no Z, a day February lacks, hour 24,
    // empty text and a single character.
    for (const auto* text : {"2023-11-14T22:13:20.500Z", "2023-11-14", "2023-11-14T22:13:20+00:00",
                             "2023-11-14T22:13:20", "2023-02-30T00:00:00Z", "2023-11-14T24:00:00Z", "", "x"}) {
        EXPECT_EQ(parseTokenExpiry(text), std::nullopt) << text;
    }
}

TEST_F(OAuthTokenProviderTest, aStoredTokenServesWhileItsExpiryIsMoreThanAMinuteAhead) {
    // One second above the margin, exactly at it, and already expired; only the first is served
    // from the keychain.
    const std::vector<std::pair<std::chrono::seconds, std::string>> cases{
        {std::chrono::seconds(61), "access-1"},
        {std::chrono::seconds(60), "access-2"},
        {std::chrono::seconds(-10), "access-2"},
    };
    for (const auto& [ahead, expected] : cases) {
        auto store = keychain(storedTokens(expiryIn(ahead)));
        EXPECT_EQ(provider(store).validAccessToken(), expected) << ahead.count();
    }
    // The calls add up over the three cases: none for 61 seconds, one each for 60 and -10.
    EXPECT_EQ(calls, 2);
}

TEST_F(OAuthTokenProviderTest, aMissingOrUnreadableExpiryStartsARefreshThatKeepsTheStoredRefreshToken) {
    // The second expiry lies far ahead but has milliseconds, which the parser refuses, so it
    // counts as missing.
    for (const auto& expiry : {std::optional<std::string>(), std::optional<std::string>("2099-01-01T00:00:00.000Z")}) {
        Items items{{"accessToken", "access-1"}, {"refreshToken", "refresh-1"}};
        if (expiry) items.emplace_back("tokenExpiresAt", *expiry);
        const auto store = keychain(items);
        EXPECT_EQ(provider(store).validAccessToken(), "access-2");
        EXPECT_EQ(store.string("accessToken"), "access-2");
        EXPECT_EQ(store.string("refreshToken"), "refresh-1");
        EXPECT_EQ(store.string("tokenExpiresAt"), tokenExpiryText(now + std::chrono::hours(1)));
    }
}

TEST_F(OAuthTokenProviderTest, callersDuringARefreshShareIt) {
    // Holds the handler back until all three callers have been launched. A caller that only gets
    // going after the refresh finds access-2 stored with an hour left, so the count is one under
    // either timing.
    std::promise<void> release;
    const auto released = release.get_future().share();
    answer = [&](const std::string&) {
        released.wait();
        return OAuthTokenResult{.accessToken = "access-2", .refreshToken = "refresh-2",
                                .expiresAt = now + std::chrono::hours(1)};
    };
    const auto store = keychain(storedTokens(expiryIn(std::chrono::seconds(0))));
    auto shared = provider(store);
    std::vector<std::future<std::string>> callers;
    // The async policy gives each caller a thread of its own; a deferred one would not run until
    // get().
    for (int i = 0; i < 3; ++i)
        callers.push_back(std::async(std::launch::async, [&shared] { return shared.validAccessToken(); }));
    release.set_value();
    for (auto& caller : callers)
        EXPECT_EQ(caller.get(), "access-2");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store.string("refreshToken"), "refresh-2");
}

TEST_F(OAuthTokenProviderTest, aRefusedGrantDeletesTheTokensAndTheNextRequestFindsNoRefreshToken) {
    // The marked form of the error, as userGrant throws it when the token endpoint refuses the
    // grant.
    const auto refusal = SpotifyError::apiError(400, "invalid_grant").refusingGrant();
    answer = [&](const std::string&) -> OAuthTokenResult { throw refusal; };
    const auto store = keychain(storedTokens(expiryIn(std::chrono::seconds(0))));
    auto refreshing = provider(store);
    try {
        refreshing.validAccessToken();
        // FAIL also leaves the test, so the checks further down run only after the expected
        // exception.
        FAIL() << "no failure";
    } catch (const OAuthTokenError& error) {
        EXPECT_EQ(error.errorCase(), OAuthTokenError::Case::refreshFailed);
        EXPECT_THROW(std::rethrow_exception(error.underlying()), SpotifyError);
    }
    for (const auto* key : {"accessToken", "refreshToken", "tokenExpiresAt"})
        EXPECT_EQ(store.string(key), std::nullopt) << key;
    try {
        refreshing.validAccessToken();
        FAIL() << "no failure";
    } catch (const OAuthTokenError& error) {
        EXPECT_EQ(error.errorCase(), OAuthTokenError::Case::noRefreshToken);
    }
    // The second request ends at the missing refresh token, before the handler is reached.
    EXPECT_EQ(calls, 1);
}

TEST_F(OAuthTokenProviderTest, aRefreshThatFailsForAnyOtherReasonKeepsTheTokensForTheNextTry) {
    // Each failure gets its own keychain and provider. Status -1 is what a request without an HTTP
    // status is mapped to. The last one shares status 400 with a refused grant but names another
    // error, so the status alone must not delete anything.
    for (const auto& failure : {SpotifyError::apiError(-1, "The network connection was lost."),
                                SpotifyError(SpotifyError::Case::serviceOffline),
                                SpotifyError(SpotifyError::Case::rateLimited),
                                SpotifyError::apiError(400, "invalid_client")}) {
        answer = [&](const std::string&) -> OAuthTokenResult { throw failure; };
        const auto store = keychain(storedTokens(expiryIn(std::chrono::seconds(0))));
        auto refreshing = provider(store);
        EXPECT_THROW(refreshing.validAccessToken(), OAuthTokenError);
        EXPECT_EQ(store.string("refreshToken"), "refresh-1") << failure.what();
        EXPECT_EQ(store.string("accessToken"), "access-1") << failure.what();
    }
}

TEST_F(OAuthTokenProviderTest, tokensThatCannotBeStoredAreDeleted) {
    auto store = keychain(storedTokens(expiryIn(std::chrono::seconds(0))));
    // Set before provider() runs, as the provider holds its own copy of the keychain object.
    store.setForceSetFailure(true);
    try {
        provider(store).validAccessToken();
        FAIL() << "no failure";
    } catch (const OAuthTokenError& error) {
        EXPECT_EQ(error.errorCase(), OAuthTokenError::Case::refreshFailed);
        // The wrapper keeps the keychain's own exception, so a caller can still tell a storage
        // failure from a failed request.
        EXPECT_THROW(std::rethrow_exception(error.underlying()), platform::KeychainError);
    }
    // The handler has answered by then, so the old refresh token may be spent and must not be
    // kept.
    EXPECT_EQ(store.string("refreshToken"), std::nullopt);
}

TEST_F(OAuthTokenProviderTest, aTokenThatLivesLessThanTheMarginIsHandedOutOnceAndThenRefreshed) {
    answer = [&](const std::string&) {
        // The counter goes up before `answer` runs, so the first token is short-1.
        return OAuthTokenResult{.accessToken = "short-" + std::to_string(calls.load()), .refreshToken = std::nullopt,
                                .expiresAt = now + std::chrono::seconds(30)};
    };
    auto refreshing = provider(keychain(storedTokens(expiryIn(std::chrono::seconds(0)))));
    // Thirty seconds are less than the margin of 60, so the stored token never counts as valid.
    // The first call still gets it, straight from the refresh; the second finds it too close to
    // its end and refreshes again.
    EXPECT_EQ(refreshing.validAccessToken(), "short-1");
    EXPECT_EQ(refreshing.validAccessToken(), "short-2");
}

} // namespace
} // namespace orvell
