/*
 * Pins down what the rest of the program relies on in BlueskyError: the key and text of each case,
 * what makes two errors equal, and how a failed publication is to be handled. The tests build
 * errors directly and need no server or keychain.
 */
#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/framework/PublishFailure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using Case = BlueskyError::Case;

// One expected row; `text` serves for both the English text and what(), with any message already
// filled in.
struct TextCase {
    BlueskyError error;
    const char* key;
    const char* text;
};

TEST(BlueskyError, everyCaseHasItsKeyAndText) {
    const std::vector<TextCase> cases{
        {BlueskyError::loginFailed("Session not created"), "channel.error.bluesky.loginFailed",
         "Login failed: Session not created"},
        {BlueskyError::postFailed("too long"), "channel.error.bluesky.postFailed",
         "Failed to post: too long"},
        {BlueskyError::networkError(std::runtime_error("timed out")), "channel.error.bluesky.networkError",
         "Network error: timed out"},
        {BlueskyError(Case::notAuthenticated), "channel.error.bluesky.notConnected",
         "Not connected to Bluesky"},
        {BlueskyError(Case::invalidHandle), "channel.error.bluesky.invalidHandle",
         "Invalid Bluesky handle format. Use yourname.bsky.social or a custom domain."},
        {BlueskyError(Case::tokenExpired), "channel.error.bluesky.sessionExpired",
         "Session expired. Please reconnect."},
        {BlueskyError(Case::rateLimited), "channel.error.bluesky.rateLimited",
         "Rate limited. Please try again later."},
        {BlueskyError(Case::keychainWriteFailed), "channel.error.bluesky.credentialsSaveFailed",
         "Could not save credentials. Please check Keychain access and try again."},
    };
    for (const auto& [error, key, text] : cases) {
        EXPECT_EQ(error.localizationKey(), key);
        EXPECT_EQ(error.englishText(), text);
        // what() is localised when the error is built, so this holds only while the tests run with
        // English texts.
        EXPECT_STREQ(error.what(), text);
        // The free function must agree with the error's own case: true for the rateLimited row and
        // false for the other seven.
        EXPECT_EQ(isRateLimitRefusal(error), error.errorCase() == Case::rateLimited) << key;
    }
}

TEST(BlueskyError, equalityComparesMessagesAndUnderlyingDescriptions) {
    EXPECT_NE(BlueskyError::loginFailed("a"), BlueskyError::loginFailed("b"));
    // The two exceptions differ in type but share the description "down". Only that description is
    // kept, so the errors are equal.
    EXPECT_EQ(BlueskyError::networkError(std::runtime_error("down")),
              BlueskyError::networkError(std::logic_error("down")));
    EXPECT_NE(BlueskyError(Case::tokenExpired), BlueskyError(Case::notAuthenticated));
}

TEST(BlueskyError, aRejectedLoginStopsTheEntryForTheUserWhileOtherFaultsAreTriedAgain) {
    // The split follows whether trying again could help: a missing account or refused credentials
    // wait for the user, a rate limit has a kind of its own, and connection or posting faults are
    // retried.
    const std::vector<std::pair<BlueskyError, PublishFailureKind>> cases{
        {BlueskyError(Case::notAuthenticated), PublishFailureKind::needsUser},
        {BlueskyError(Case::tokenExpired), PublishFailureKind::needsUser},
        {BlueskyError(Case::invalidHandle), PublishFailureKind::needsUser},
        {BlueskyError::loginFailed("Invalid identifier or password"), PublishFailureKind::needsUser},
        {BlueskyError(Case::rateLimited), PublishFailureKind::rateLimited},
        {BlueskyError::networkError(std::runtime_error("timed out")), PublishFailureKind::retry},
        {BlueskyError::postFailed("InternalServerError"), PublishFailureKind::retry},
    };
    for (const auto& [error, kind] : cases)
        EXPECT_EQ(error.publishFailure().kind, kind) << error.what();
}

} // namespace
} // namespace orvell
