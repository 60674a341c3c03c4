/*
 * Compares LastFMError values with tables of expected texts and failure kinds through the shared
 * helpers, and checks how the reason of an ignored track enters equality and description. Together
 * the tables cover each case of LastFMErrorTraits, so a new case needs a row in both.
 */
#include "core/channels/lastfm/LastFMError.h"

#include "core/channels/scrobbling/testing/ServiceClientTesting.h"
#include "platform/http/HttpError.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvell {
namespace {

using Case = LastFMError::Case;

TEST(LastFMError, EachCaseHasItsKeyAndTextAndOnlyTheRateLimitPausesPublishing) {
    // A timed-out transport error serves as the cause that networkError wraps.
    const auto unreachable =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    // Code 29 built through apiError keeps the general text and is not turned into
    // rateLimitExceeded. The network row takes its ending from the cause's own description, so it
    // does not depend on that wording.
    expectErrorTexts<LastFMError>({
        {LastFMError::withReason("Artist name is banned"), "channel.error.lastFM.trackIgnored",
         "Track ignored by Last.fm: Artist name is banned"},
        {LastFMError::apiError(9, "M"), "channel.error.lastFM.apiError", "Last.fm API error 9: M"},
        {LastFMError::apiError(29, "Rate limit exceeded"), "channel.error.lastFM.apiError",
         "Last.fm API error 29: Rate limit exceeded"},
        {LastFMError::networkError(unreachable), "channel.error.lastFM.networkError",
         "Network error: " + unreachable.description()},
        {LastFMError(Case::notAuthenticated), "channel.error.lastFM.notAuthenticated",
         "Not authenticated with Last.fm"},
        {LastFMError(Case::invalidSessionKey), "channel.error.lastFM.sessionExpired",
         "Last.fm session has expired"},
        {LastFMError(Case::rateLimitExceeded), "channel.error.lastFM.rateLimited",
         "Last.fm rate limit exceeded"},
        {LastFMError(Case::serviceOffline), "channel.error.lastFM.serviceOffline",
         "Last.fm service is temporarily offline"},
    });
}

TEST(LastFMError, PassingFaultsAreRetriedWhileRefusalsAndSessionFaultsStopTheEntry) {
    using enum PublishFailureKind;
    const auto unreachable =
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut));
    // Codes 8 and 6 take the two branches for apiError in LastFMErrorTraits::failureKind. The
    // kinds expected for networkError, serviceOffline and rateLimitExceeded do not come from that
    // function, which would answer needsUser for them.
    expectFailureKinds<LastFMError>({
        {LastFMError::networkError(unreachable), retry},
        {LastFMError(Case::serviceOffline), retry},
        {LastFMError::apiError(8, "Operation failed"), retry},
        {LastFMError(Case::rateLimitExceeded), rateLimited},
        {LastFMError::apiError(6, "Invalid parameters"), permanent},
        {LastFMError::withReason("Artist name is banned"), permanent},
        {LastFMError(Case::invalidSessionKey), needsUser},
        {LastFMError(Case::notAuthenticated), needsUser},
    });
}

// Two ignored tracks are equal only if their reasons are, although their case is the same; the
// description quotes the reason.
TEST(LastFMError, TheReasonOfAnIgnoredTrackTellsErrorsApart) {
    const auto ignored = LastFMError::withReason("Timestamp too old");
    EXPECT_EQ(ignored.errorCase(), Case::trackIgnored);
    EXPECT_EQ(ignored, LastFMError::withReason("Timestamp too old"));
    EXPECT_NE(ignored, LastFMError::withReason("Artist name is banned"));
    EXPECT_EQ(ignored.caseDescription(), "trackIgnored(reason: \"Timestamp too old\")");
}

} // namespace
} // namespace orvell
