/*
 * Checks what reaches the ActivityPub and Bluesky clients when a post is submitted, and what comes
 * back. The fixture puts fake clients and a fake keychain in force for each test; they read its
 * account fields when called and record posts in published and blueskyPosts. Tests change those
 * fields first, then submit, then compare the records.
 */
#include "core/features/manualpost/ManualPostSubmission.h"

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyError.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

// The arguments of one publishPost call. The idempotency key is left out, so these tests don't
// check it.
struct Published {
    std::string serverURL;
    std::string accessToken;
    std::string text;
    ActivityPubPostVisibility visibility;
};

class ManualPostSubmissionTest : public ::testing::Test {
protected:
    std::optional<std::string> accessToken = "token";
    std::optional<std::string> serverURL = "https://mastodon.example";
    std::vector<Published> published;
    std::vector<std::string> blueskyPosts;
    // The lambdas point into the fixture, so this member comes last and is destroyed before the
    // fields they use.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto keychain = ActivityPubKeychainClientKey::testValue();
        keychain.accessToken = [this] { return accessToken; };
        keychain.serverURL = [this] { return serverURL; };
        values.set<ActivityPubKeychainClientKey>(keychain);
        // Needed because the ActivityPub path generates a key for each post, even though the fake
        // client ignores it.
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
        auto client = ActivityPubClientKey::testValue();
        client.publishPost = [this](const std::string& server, const std::string& token,
                                    const std::string& text, ActivityPubPostVisibility visibility,
                                    const std::string&, std::stop_token) {
            published.push_back({server, token, text, visibility});
            return std::string("12345");
        };
        values.set<ActivityPubClientKey>(client);
        auto bluesky = BlueskyClientKey::testValue();
        bluesky.createPost = [this](const std::string& text, std::stop_token) -> std::string {
            // The text itself selects the failure. It throws before recording, so a refused post
            // never enters blueskyPosts.
            if (text == "expired") throw BlueskyError(BlueskyError::Case::tokenExpired);
            blueskyPosts.push_back(text);
            return "at://did:plc:x/app.bsky.feed.post/1";
        };
        values.set<BlueskyClientKey>(bluesky);
    }};
};

TEST_F(ManualPostSubmissionTest, WithoutAUsableAccountNothingIsSentAndTheUserIsToldSo) {
    struct Case {
        std::optional<std::string> accessToken;
        std::optional<std::string> serverURL;
    };
    // No token, no server, and a server that doesn't parse as a URL: each must fail on its own
    // while the other value is fine.
    for (const auto& step : std::vector<Case>{
             {std::nullopt, "https://mastodon.example"}, {"token", std::nullopt}, {"token", "not a url"}}) {
        accessToken = step.accessToken;
        serverURL = step.serverURL;
        try {
            ManualPostSubmission::postToActivityPub("Hello", ActivityPubPostVisibility::publicVisibility, {});
            // Reached only if no exception came. It marks the test as failed without ending it, so
            // the remaining cases still run.
            ADD_FAILURE() << "posted";
        } catch (const ManualPostSubmissionError& error) {
            EXPECT_STREQ(error.what(), "Not connected to any server");
        }
    }
    EXPECT_TRUE(published.empty());
}

TEST_F(ManualPostSubmissionTest, TheTextGoesOutAsGivenWithTheChosenVisibilityAndAStoredEmptyTokenIsPassedOn) {
    accessToken = "";
    EXPECT_EQ(ManualPostSubmission::postToActivityPub("Hi", ActivityPubPostVisibility::privateVisibility, {}),
              "12345");
    // An assertion that ends the test here, since reading published[0] from an empty vector would
    // be undefined.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].serverURL, "https://mastodon.example");
    EXPECT_EQ(published[0].accessToken, "");
    EXPECT_EQ(published[0].text, "Hi");
    EXPECT_EQ(published[0].visibility, ActivityPubPostVisibility::privateVisibility);
}

TEST_F(ManualPostSubmissionTest, BlueskyPostsThroughItsClientAndItsErrorsReachTheCallerUnchanged) {
    EXPECT_EQ(ManualPostSubmission::postToBluesky("Hi", {}), "at://did:plc:x/app.bsky.feed.post/1");
    EXPECT_THROW(ManualPostSubmission::postToBluesky("expired", {}), BlueskyError);
    // Only "Hi" is listed, because "expired" threw before it was recorded.
    EXPECT_EQ(blueskyPosts, std::vector<std::string>{"Hi"});
    EXPECT_TRUE(published.empty());
}

} // namespace
} // namespace orvell
