/*
 * Pins what callers read from a SpotifyError: its localisation key, English text, publishing
 * decision, equality and log form. The errors are built directly, so no request or keychain is
 * involved. Keys and texts are compared literally, so rewording one means changing the table in
 * the first test as well.
 */
#include "core/channels/spotify/SpotifyError.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using Case = SpotifyError::Case;

TEST(SpotifyError, everyCaseHasItsKeyAndEnglishText) {
    const std::vector<std::tuple<SpotifyError, std::string, std::string>> cases{
        {SpotifyError::apiError(404, "Not found"), "channel.error.spotify.apiError",
         "Spotify API error 404: Not found"},
        {SpotifyError(Case::invalidToken), "channel.error.spotify.accessTokenExpired",
         "Spotify access token is invalid or expired"},
        {SpotifyError(Case::rateLimited), "channel.error.spotify.rateLimited", "Spotify rate limit exceeded"},
        {SpotifyError(Case::serviceOffline), "channel.error.spotify.serviceUnavailable",
         "Spotify service is temporarily unavailable"},
        {SpotifyError(Case::noResult), "channel.error.spotify.noMatchingTrack",
         "No matching track found on Spotify"},
        {SpotifyError(Case::notConfigured), "channel.error.spotify.notConfigured",
         "Spotify is not configured — provide your API credentials in Settings"},
        {SpotifyError(Case::notAuthenticated), "channel.error.spotify.accountNotConnected",
         "Spotify account not connected — complete OAuth in Settings"},
    };
    for (const auto& [error, key, english] : cases) {
        EXPECT_EQ(error.localizationKey(), key);
        EXPECT_EQ(error.englishText(), english);
        // what() is the localised description, so this expects the test process to resolve it to
        // English.
        EXPECT_STREQ(error.what(), english.c_str());
    }
}

TEST(SpotifyError, onlyTheRateLimitedCasePausesPublishing) {
    EXPECT_TRUE(SpotifyError(Case::rateLimited).isRateLimited());
    EXPECT_EQ(SpotifyError(Case::rateLimited).publishFailure().kind, PublishFailureKind::rateLimited);
    // A 429 that reached the caller as an API error is no rate limit of its own.
    EXPECT_FALSE(SpotifyError::apiError(429, "Too many").isRateLimited());
    EXPECT_FALSE(SpotifyError(Case::serviceOffline).isRateLimited());
    // An invalid token is worth another attempt and must not pause the instance the way a rate
    // limit does.
    EXPECT_EQ(SpotifyError(Case::invalidToken).publishFailure().kind, PublishFailureKind::retry);
}

TEST(SpotifyError, apiErrorsAreEqualOnlyWithTheSameCodeAndMessage) {
    EXPECT_EQ(SpotifyError::apiError(500, "a"), SpotifyError::apiError(500, "a"));
    // Each unequal pair of API errors differs in one field, so a comparison that dropped the
    // message or the code fails here.
    EXPECT_NE(SpotifyError::apiError(500, "a"), SpotifyError::apiError(500, "b"));
    EXPECT_NE(SpotifyError::apiError(500, "a"), SpotifyError::apiError(501, "a"));
    // Both carry code 0 and an empty message, which leaves the case as the sole difference.
    EXPECT_NE(SpotifyError(Case::noResult), SpotifyError(Case::notConfigured));
}

TEST(SpotifyError, theLogFormNamesTheCaseAndQuotesTheMessage) {
    EXPECT_EQ(SpotifyError(Case::rateLimited).debugDescription(), "rateLimited");
    // A request without an HTTP status keeps its -1 in the log form.
    EXPECT_EQ(SpotifyError::apiError(-1, "timed out").debugDescription(),
              "apiError(code: -1, message: \"timed out\")");
}

} // namespace
} // namespace orvell
