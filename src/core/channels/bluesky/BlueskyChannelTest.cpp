/*
 * Drives a BlueskyChannel through the live kind of client against a test server and checks what
 * reaches the service, the keychain, the publication store and the log. The fixture puts its
 * client, keychain and dialog dependencies in force, and each channel a test makes picks them up.
 * A typical test signs in, arranges how the server will refuse the next requests, writes the
 * sample listen and compares the outcome. The client and the channel share one keychain, so tokens
 * renewed by either are visible to both and to the test.
 */
#include "core/channels/bluesky/BlueskyChannel.h"

#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/bluesky/testing/BlueskyTestServer.h"
#include "core/channels/posting/ManualPostDialogClient.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Case = BlueskyError::Case;
using Configuration = ChannelInstance::Configuration;
using Level = platform::SystemLogLevel;

// For the sample listen this renders as "Teardrop by Massive Attack #NowPlaying"; the hashtag
// gives the first test a facet to look for.
const Configuration autoPost{{"autoPostEnabled", "true"},
                             {"autoTemplate", "{{title}} by {{artist}} #NowPlaying"}};

// The count is of pieces, not bytes: "🎵" repeated 300 times is 300 graphemes in 1200 bytes.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Members are built in the order they are declared and destroyed in reverse. The dependency scope
// stays last because its lambda uses the server, the keychain and the dialog list, which must
// exist before it and outlive it.
class BlueskyChannelTest : public ::testing::Test {
protected:
    ChannelTestEnvironment environment;
    BlueskyTestServer pds;
    ChannelKeychain keychain = environment.instanceKeychain("bluesky");
    std::vector<std::string> openedDialogs;
    // The dialog replacement only records the track's title, so a test can tell that the action
    // reached the Bluesky dialog and not the ActivityPub one.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<BlueskyClientKey>(pds.client(keychain));
        values.set<BlueskyKeychainClientKey>(BlueskyKeychainClient::live(keychain));
        values.set<ManualPostDialogClientKey>(ManualPostDialogClient{
            .openActivityPubPostDialog = [](const TrackWithContext&) {},
            .openBlueskyPostDialog =
                [this](const TrackWithContext& track) { openedDialogs.push_back(track.track.title); },
        });
    }};

    // Signs in and keeps the account as the login feature does, with `appPassword` as typed.
    void signIn(const std::optional<std::string>& appPassword = BlueskyTestServer::appPassword) {
        // The login uses the right password whatever `appPassword` says, so a test can hold a
        // valid session beside a wrong or missing stored password.
        const auto session = platform::dependency<BlueskyClientKey>().login(
            BlueskyTestServer::handle, BlueskyTestServer::appPassword, {});
        BlueskyKeychainClient::live(keychain).store(session.accessToken, session.refreshToken, session.handle,
                                                    session.did, session.serviceURL,
                                                    appPassword.value_or(""));
        // The store call takes a plain string and cannot express a missing password, so the item
        // is removed afterwards.
        if (!appPassword) keychain.deleteItem("appPassword");
    }

    // The service no longer takes the session, and its refresh token is spent.
    void expireSession() {
        // Both steps are needed: with only the access token expired, the client would renew the
        // session by itself and the channel would never have to sign in again.
        pds.expireAccessToken();
        pds.failNext("com.atproto.server.refreshSession", 400, "ExpiredToken", "Token has been revoked");
    }

    // Each call makes a new channel over the shared keychain, so a later isConfigured() reflects
    // what is stored and not what an earlier channel object remembers.
    BlueskyChannel channel(Configuration config = autoPost) const {
        return BlueskyChannel(ChannelInstanceID{"bluesky"}, "Bluesky", std::move(config), keychain);
    }

    // Empty when the write succeeds.
    std::optional<BlueskyError> writeFailure(const BlueskyChannel& channel) {
        return failureOf<BlueskyError>([&] { channel.write(sampleListen(), {}); });
    }

    std::vector<std::string> posts() const {
        std::vector<std::string> texts;
        for (const auto& record : pds.records())
            texts.push_back(record["text"]);
        return texts;
    }

    // Filtered by the channel's own category, so lines the client logs under "BlueskyClient" do
    // not disturb exact comparisons.
    std::vector<std::string> errorLines() const {
        return environment.logged(BlueskyChannel::logCategory, Level::error);
    }
};

TEST_F(BlueskyChannelTest, PostsTheRenderedTemplateWithItsFacetsAndStoresThePublication) {
    signIn();

    channel().write(sampleListen(), {});

    ASSERT_THAT(pds.records(), SizeIs(1));
    const auto record = pds.records()[0];
    EXPECT_EQ(record["text"], "Teardrop by Massive Attack #NowPlaying");
    EXPECT_EQ(record["facets"][0]["features"][0]["tag"], "NowPlaying");
    // The expected URI ends in the record key the test server gives the first post.
    const auto uri = std::string("at://") + BlueskyTestServer::did + "/app.bsky.feed.post/3k1";
    EXPECT_THAT(environment.publications(),
                ElementsAre(ChannelTestEnvironment::StoredPublication{
                    sampleListen().listen.id, ChannelInstanceID{"bluesky"}, uri, std::nullopt}));
    EXPECT_THAT(environment.logged(BlueskyChannel::logCategory, Level::info),
                ElementsAre(sampleListenPrefix() + "Posting to Bluesky",
                            sampleListenPrefix() + "Posted successfully (uri: " + uri + ")"));
}

// Nobody is signed in here, yet write() does not throw: the switch is tested before the account
// is.
TEST_F(BlueskyChannelTest, PostsNothingUnlessAutoPostingIsExactlyTrue) {
    for (const auto& config : {Configuration{}, Configuration{{"autoPostEnabled", "True"}},
                               Configuration{{"autoPostEnabled", "yes"}}}) {
        channel(config).write(sampleListen(), {});
    }
    EXPECT_THAT(pds.requests(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.logged(BlueskyChannel::logCategory, Level::info),
                Contains(sampleListenPrefix() + "Auto-posting disabled, skipping"));
}

TEST_F(BlueskyChannelTest, WithoutTheAccountNothingIsSent) {
    const BlueskyChannel withoutKeychain(ChannelInstanceID{"bluesky"}, "Bluesky", autoPost, std::nullopt);
    EXPECT_EQ(writeFailure(withoutKeychain)->errorCase(), Case::notAuthenticated);
    EXPECT_FALSE(withoutKeychain.isConfigured());
    // Either item alone is not enough. The second pass works only because setting up the keychain
    // replaces its items; a token left from the first pass would complete the pair.
    for (const auto& items : {ChannelTestEnvironment::Items{{"accessToken", "t"}},
                              ChannelTestEnvironment::Items{{"handle", "alice.test"}}}) {
        environment.instanceKeychain("bluesky", items);
        EXPECT_EQ(writeFailure(channel())->errorCase(), Case::notAuthenticated);
        EXPECT_FALSE(channel().isConfigured());
    }
    EXPECT_THAT(pds.requests(), IsEmpty());
}

TEST_F(BlueskyChannelTest, ATemplateWithoutDataFailsBeforeAnyRequest) {
    signIn();
    // Signing in has already made requests, so the test compares against this count and not
    // against zero.
    const auto before = pds.requests().size();
    auto config = autoPost;
    config["autoTemplate"] = "{{title}} {{album}} {{releaseYear}}";

    const auto failure = writeFailure(channel(config));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::postFailed);
    // The message names each placeholder that lacks data and leaves out title, which has some.
    EXPECT_STREQ(failure->what(), "Failed to post: Missing placeholder data: album, releaseYear");
    EXPECT_EQ(pds.requests().size(), before);
}

// One template text and its expected outcome; the name appears in the message of a failed
// comparison.
struct LimitCase {
    const char* name;
    std::string text;
    // The error's text, or nothing when the text is posted.
    std::optional<std::string> failure;
};

TEST_F(BlueskyChannelTest, OnlyTextsWithinTheLimitsArePosted) {
    signIn();
    // Graphemes and UTF-8 bytes are limited separately. The flags give 250 * 8 + 50 * 2 + 1 = 2101
    // bytes in 250 + 50 + 1 = 301 graphemes, so only the grapheme limit is broken. A family is
    // three 4-byte emoji and two 3-byte joiners, 18 bytes in one grapheme, so 170 of them make
    // 3060 bytes and break only the byte limit. An empty text is refused although it exceeds
    // neither.
    const std::vector<LimitCase> cases{
        {"empty", "", "Failed to post: Post exceeds limits (graphemes: 0/300, bytes: 0/3000)"},
        {"300 letters", repeated("a", 300), std::nullopt},
        {"301 letters", repeated("a", 301),
         "Failed to post: Post exceeds limits (graphemes: 301/300, bytes: 301/3000)"},
        {"300 four-byte emoji", repeated("🎵", 300), std::nullopt},
        {"250 flags of 8 bytes", repeated("🇩🇪", 250) + repeated("é", 50) + "x",
         "Failed to post: Post exceeds limits (graphemes: 301/300, bytes: 2101/3000)"},
        {"under 300 characters but over 3000 bytes", repeated("👨‍👩‍👧", 170),
         "Failed to post: Post exceeds limits (graphemes: 170/300, bytes: 3060/3000)"},
    };
    for (const auto& [name, text, expected] : cases) {
        auto config = autoPost;
        config["autoTemplate"] = text;
        const auto failure = writeFailure(channel(config));
        EXPECT_EQ(failure ? std::optional<std::string>(failure->what()) : std::nullopt, expected) << name;
    }
    // Both accepted texts have exactly 300 graphemes, so the limit itself is still allowed.
    EXPECT_THAT(posts(), ElementsAre(repeated("a", 300), repeated("🎵", 300)));
}

TEST_F(BlueskyChannelTest, AnExpiredTokenIsRenewedWithoutSigningInAgain) {
    signIn();
    // The refresh token stays good, so the client renews the session inside createPost and the
    // channel sees no error.
    pds.expireAccessToken();

    channel().write(sampleListen(), {});

    EXPECT_THAT(posts(), SizeIs(1));
    // The one createSession request is the fixture's own sign-in.
    EXPECT_THAT(pds.requests("com.atproto.server.createSession"), SizeIs(1));
    EXPECT_EQ(keychain.string("accessToken"), pds.currentAccessToken());
    EXPECT_THAT(environment.publications(), SizeIs(1));
}

TEST_F(BlueskyChannelTest, AnEndedSessionSignsInAgainWithTheStoredAppPasswordAndPostsOnce) {
    signIn();
    expireSession();

    channel().write(sampleListen(), {});

    EXPECT_THAT(posts(), SizeIs(1));
    // One request from the fixture's sign-in and one from the channel.
    EXPECT_THAT(pds.requests("com.atproto.server.createSession"), SizeIs(2));
    EXPECT_EQ(keychain.string("accessToken"), pds.currentAccessToken());
    EXPECT_EQ(keychain.string("refreshToken"), pds.currentRefreshToken());
    // The password must survive the new sign-in, or the next ended session could not be recovered.
    EXPECT_EQ(keychain.string("appPassword"), BlueskyTestServer::appPassword);
    EXPECT_THAT(environment.publications(), SizeIs(1));
    EXPECT_THAT(errorLines(),
                ElementsAre(sampleListenPrefix() + "Post failed: token expired, attempting re-auth"));
    EXPECT_THAT(environment.logged(BlueskyChannel::logCategory, Level::info),
                Contains(sampleListenPrefix() + "Re-authenticated, retrying post"));
}

TEST_F(BlueskyChannelTest, ASecondExpiryAfterSigningInAgainIsPassedOn) {
    signIn();
    // The first pair of refusals ends the stored session, the second ends the one the channel has
    // just signed in to. getSession and its renewal must both fail, since a successful renewal
    // would let the post through.
    for (int i = 0; i < 2; ++i) {
        pds.failNext("com.atproto.server.getSession", 401, "AuthenticationRequired", "expired");
        pds.failNext("com.atproto.server.refreshSession", 400, "ExpiredToken", "Token has been revoked");
    }

    EXPECT_EQ(writeFailure(channel())->errorCase(), Case::tokenExpired);

    // No third sign-in follows: the channel tries again once and then gives up.
    EXPECT_THAT(pds.requests("com.atproto.server.createSession"), SizeIs(2));
    EXPECT_THAT(posts(), IsEmpty());
    // The stored password was accepted, so the account is kept even though the post failed.
    EXPECT_TRUE(channel().isConfigured());
}

TEST_F(BlueskyChannelTest, AnEndedSessionWithoutAnAppPasswordClearsTheAccount) {
    signIn(std::nullopt);
    expireSession();

    // The caller gets the original expiry; the missing password shows only in the log.
    EXPECT_EQ(writeFailure(channel())->errorCase(), Case::tokenExpired);

    EXPECT_FALSE(channel().isConfigured());
    EXPECT_EQ(keychain.string("handle"), std::nullopt);
    EXPECT_THAT(errorLines(),
                Contains(sampleListenPrefix() + "No app password stored, clearing credentials"));
}

TEST_F(BlueskyChannelTest, ARefusedSignInClearsTheAccountAndATransientOneKeepsIt) {
    signIn();
    expireSession();
    // A rate limit says nothing about the password, so the account has to stay for a later
    // attempt.
    pds.failNext("com.atproto.server.createSession", 429, "RateLimitExceeded", "slow down");
    EXPECT_EQ(writeFailure(channel())->errorCase(), Case::rateLimited);
    EXPECT_TRUE(channel().isConfigured());
    EXPECT_THAT(errorLines(), Contains(sampleListenPrefix() +
                                       "Re-auth failed with transient error, preserving credentials"));

    // The queued 429 was used up above, so this sign-in succeeds. It stores a password the server
    // will refuse when the channel tries it.
    signIn("not-the-password");
    expireSession();
    // The refused sign-in reaches the caller as tokenExpired, not as a login failure.
    EXPECT_EQ(writeFailure(channel())->errorCase(), Case::tokenExpired);
    EXPECT_FALSE(channel().isConfigured());
    EXPECT_THAT(errorLines(),
                Contains(sampleListenPrefix() + "Re-auth failed with auth error, clearing credentials"));
    EXPECT_THAT(posts(), IsEmpty());
}

TEST_F(BlueskyChannelTest, APostThatCannotBeRecordedStillCountsAsDone) {
    signIn();
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk full")));

    // An exception escaping here would fail the test, so the storage error has to stay inside
    // write().
    channel().write(sampleListen(), {});

    EXPECT_THAT(posts(), SizeIs(1));
    EXPECT_THAT(environment.logged(BlueskyChannel::logCategory, Level::error),
                ElementsAre(HasSubstr("disk full")));
}

TEST_F(BlueskyChannelTest, OtherFailuresAreLoggedAndPassedOn) {
    signIn();
    // A server error on createRecord becomes postFailed, which does not lead to another sign-in.
    pds.failNext("com.atproto.repo.createRecord", 500, "InternalServerError", "boom");

    const auto failure = writeFailure(channel());

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::postFailed);
    EXPECT_THAT(errorLines(), ElementsAre(sampleListenPrefix() + "Post failed: " + failure->what()));
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(BlueskyChannelTest, ThePostActionNamesTheAccountAndOpensTheDialog) {
    EXPECT_THAT(channel().trackActions(), IsEmpty());

    environment.instanceKeychain("bluesky", {{"accessToken", "t"}, {"handle", "@@alice.test"}});
    const auto actions = channel().trackActions();
    ASSERT_THAT(actions, SizeIs(1));
    EXPECT_EQ(actions[0].id, "post");
    EXPECT_EQ(actions[0].systemImage, "paperplane");
    EXPECT_EQ(actions[0].label(sampleListen()), "Post to @alice.test");
    actions[0].perform(sampleListen(), {});
    EXPECT_THAT(openedDialogs, ElementsAre("Teardrop"));

    // The action was created while the handle existed, yet its label changes: the handle is read
    // each time the label is asked for.
    keychain.deleteItem("handle");
    EXPECT_EQ(actions[0].label(sampleListen()), "Post to Bluesky");
}

// Leading "@" characters collapse into one, while an "@" further inside the handle stays.
TEST(BlueskyDisplayHandle, HasExactlyOneLeadingAt) {
    EXPECT_EQ(blueskyDisplayHandle("alice.bsky.social"), "@alice.bsky.social");
    EXPECT_EQ(blueskyDisplayHandle("@@alice.bsky.social"), "@alice.bsky.social");
    EXPECT_EQ(blueskyDisplayHandle("al@ice"), "@al@ice");
    EXPECT_EQ(blueskyDisplayHandle(""), "@");
}

} // namespace
} // namespace orvell
