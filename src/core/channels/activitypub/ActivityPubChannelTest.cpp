/*
 * Sends sample listens through ActivityPubAPI to a local MastodonTestServer, then checks what the
 * server received, what was logged and which publications were stored. Together the tests pin the
 * order inside write: the auto-post switch is read before the account, the template is rendered
 * before any request, the server's limit is asked for before the status is posted, and the record
 * is stored last. Special server answers have to be queued before write is called. The error table
 * at the end needs neither the server nor the fixture.
 */
#include "core/channels/activitypub/ActivityPubChannel.h"

#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/activitypub/testing/MastodonTestServer.h"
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

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Answer = MastodonTestServer::Answer;
using Case = ActivityPubError::Case;
using Items = ChannelTestEnvironment::Items;
using Configuration = ChannelInstance::Configuration;
using Level = platform::SystemLogLevel;

// The common starting point, copied by tests that change a key. With the sample listen its
// template renders to "Teardrop by Massive Attack", 26 characters.
const Configuration autoPost{{"autoPostEnabled", "true"}, {"autoTemplate", "{{title}} by {{artist}}"}};

// Sets the link to a known value, so tests can compare the whole posted text and work out its
// counted length.
TrackWithContext listenWithAppleMusicLink() {
    auto listen = sampleListen();
    listen.track.appleMusicURL = "https://music.apple.com/song/1";
    return listen;
}

// Puts a channel, its stored account and a test server together, so that a test only states the
// configuration or account items it wants to differ.
class ActivityPubChannelTest : public ::testing::Test {
protected:
    Items account() const {
        return {{"accessToken", MastodonTestServer::accessToken}, {"serverURL", server.baseUrl()}};
    }

    // Leaving out `items` gives the working account of the test server. An explicit Items{} stays
    // empty, because value_or only replaces nullopt. A channel with no keychain at all cannot be
    // made here, so those tests call the constructor themselves.
    ActivityPubChannel channel(Configuration config, std::optional<Items> items = std::nullopt) {
        return ActivityPubChannel(ChannelInstanceID{"activitypub"}, "Mastodon", std::move(config),
                                  environment.instanceKeychain("activitypub", items.value_or(account())));
    }

    // Turns an ActivityPubError thrown by write into a value. Tests that read several properties
    // of it assert first that it is present, since dereferencing an empty optional is undefined.
    std::optional<ActivityPubError> writeFailure(const ActivityPubChannel& channel,
                                                 const TrackWithContext& listen = sampleListen()) {
        return failureOf<ActivityPubError>([&] { channel.write(listen, {}); });
    }

    // The requests that posted statuses, without the server's instance descriptions.
    std::vector<platform::RecordedHttpRequest> statusRequests() const {
        std::vector<platform::RecordedHttpRequest> statuses;
        // Asking for the character limit also reaches the server, so an empty requests() would be
        // too strict a check for "no status was posted". The path tells the two kinds of request
        // apart.
        for (const auto& request : server.requests()) {
            if (request.path == "/api/v1/statuses") statuses.push_back(request);
        }
        return statuses;
    }

    // Members are destroyed in reverse order, so the dependency scope ends first, while the server
    // and the environment still exist.
    ChannelTestEnvironment environment;
    MastodonTestServer server;
    // Installs a client with a real ActivityPubAPI. The key's testValue answers from fixed values
    // and would send nothing to the server.
    platform::DependencyScope api{[](platform::DependencyValues& values) {
        values.set<ActivityPubClientKey>(ActivityPubClient::forwardingTo(std::make_shared<ActivityPubAPI>()));
    }};
};

TEST_F(ActivityPubChannelTest, PostsTheRenderedTemplateWithItsVisibilityAndKeyAndStoresThePublication) {
    auto config = autoPost;
    config["visibility"] = "unlisted";
    const auto listen = sampleListen();

    channel(config).write(listen, {});

    // The post is looked up among the status requests because the instance description is
    // requested before it. If nothing was posted, at(0) throws and the test fails.
    const auto request = statusRequests().at(0);
    // The form body encodes spaces as %20, not as "+".
    EXPECT_EQ(request.body, "status=Teardrop%20by%20Massive%20Attack&visibility=unlisted");
    EXPECT_EQ(request.headers.value("Idempotency-Key"),
              ActivityPubChannel::idempotencyKey(listen, ChannelInstanceID{"activitypub"}));
    // The stored identifier is the one the server gave the status, which also appears in the log
    // line below.
    EXPECT_THAT(environment.publications(),
                ElementsAre(ChannelTestEnvironment::StoredPublication{
                    listen.listen.id, ChannelInstanceID{"activitypub"}, "109000001", std::nullopt}));
    EXPECT_THAT(environment.logged(ActivityPubChannel::logCategory, Level::info),
                ElementsAre(sampleListenPrefix() + "Posting to 127.0.0.1",
                            sampleListenPrefix() + "Posted successfully (id: 109000001)"));
}

// The key has to stay the same when one listen is written again, so that the server can recognise
// the repetition. It has to differ between listens and between instances, or a different post
// would pass for one already made.
TEST_F(ActivityPubChannelTest, TheIdempotencyKeyIsOnePerListenAndInstance) {
    auto other = sampleListen();
    other.listen.id = platform::UUID::random();
    const ChannelInstanceID first{"activitypub"};
    const ChannelInstanceID second{"activitypub:0A7F"};
    EXPECT_EQ(ActivityPubChannel::idempotencyKey(sampleListen(), first),
              ActivityPubChannel::idempotencyKey(sampleListen(), first));
    EXPECT_NE(ActivityPubChannel::idempotencyKey(sampleListen(), first),
              ActivityPubChannel::idempotencyKey(other, first));
    EXPECT_NE(ActivityPubChannel::idempotencyKey(sampleListen(), first),
              ActivityPubChannel::idempotencyKey(sampleListen(), second));
}

TEST_F(ActivityPubChannelTest, PostsNothingUnlessAutoPostingIsExactlyTrue) {
    // Covers an absent switch, a different case and another affirmative word; only the exact text
    // "true" turns posting on. The empty account shows that the switch is read first: write
    // returns normally instead of failing with notAuthenticated.
    for (const auto& config : {Configuration{}, Configuration{{"autoPostEnabled", "True"}},
                               Configuration{{"autoPostEnabled", "yes"}}}) {
        channel(config, Items{}).write(sampleListen(), {});
    }
    EXPECT_THAT(server.requests(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.logged(ActivityPubChannel::logCategory, Level::info),
                ElementsAre(sampleListenPrefix() + "Auto-posting disabled, skipping",
                            sampleListenPrefix() + "Auto-posting disabled, skipping",
                            sampleListenPrefix() + "Auto-posting disabled, skipping"));
}

TEST_F(ActivityPubChannelTest, WithoutAUsableAccountNothingIsSent) {
    const ActivityPubChannel withoutKeychain(ChannelInstanceID{"activitypub"}, "Mastodon", autoPost,
                                             std::nullopt);
    EXPECT_EQ(writeFailure(withoutKeychain)->errorCase(), Case::notAuthenticated);
    // Each set lacks something needed: the token, the server, or a server that parses as a URL.
    // All three end in the same case as a missing keychain.
    for (const auto& items :
         {Items{{"serverURL", "https://mastodon.example"}}, Items{{"accessToken", "token"}},
          Items{{"accessToken", "token"}, {"serverURL", "not a url"}}}) {
        EXPECT_EQ(writeFailure(channel(autoPost, items))->errorCase(), Case::notAuthenticated);
    }
    // A complete account with a plain http server is refused under its own case, apart from the
    // missing logins above.
    EXPECT_EQ(writeFailure(channel(autoPost,
                                   Items{{"accessToken", "token"}, {"serverURL", "http://mastodon.example"}}))
                  ->errorCase(),
              Case::insecureServerURL);
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, ATemplateWithoutDataFailsBeforeAnyRequest) {
    auto config = autoPost;
    // The title has data but the album and the year do not. The message lists the gaps in template
    // order and repeats album, because the placeholder occurs twice.
    config["autoTemplate"] = "{{title}} {{album}} {{releaseYear}} {{album}}";

    const auto failure = writeFailure(channel(config));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::postFailed);
    EXPECT_STREQ(failure->what(), "Failed to post: Missing placeholder data: album, releaseYear, album");
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, WithoutATemplateTheDefaultTemplateIsPosted) {
    // Only the switch is configured. The default text contains the link, so the listen has to
    // carry one.
    channel({{"autoPostEnabled", "true"}}).write(listenWithAppleMusicLink(), {});

    EXPECT_THAT(
        server.statuses(),
        ElementsAre("🎵 Teardrop by Massive Attack\n\nhttps://music.apple.com/song/1\n\n#NowPlaying #Orvell"));
}

TEST_F(ActivityPubChannelTest, AnEmptiedTemplateStaysEmptyAndTheServersRefusalIsPassedOn) {
    // An empty template is a stored value, unlike the absent one in the previous test, so the
    // default does not replace it. The empty text travels to the server, whose error message comes
    // back behind "Failed to post: ".
    const auto failure = writeFailure(channel({{"autoPostEnabled", "true"}, {"autoTemplate", ""}}));

    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "Failed to post: Validation failed: Text can't be blank");
    EXPECT_THAT(environment.logged(ActivityPubChannel::logCategory, Level::error),
                ElementsAre(sampleListenPrefix() +
                            "Post failed: Failed to post: Validation failed: Text can't be blank"));
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, VisibilityIsOneOfTheFourRawValuesElsePublic) {
    // The match is exact: "Unlisted" with a capital and the unknown "followersOnly" both become
    // "public", as does an absent setting.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"unlisted", "unlisted"}, {"private", "private"},      {"direct", "direct"},
        {"Unlisted", "public"},   {"followersOnly", "public"}, {std::nullopt, "public"}};
    for (const auto& [stored, sent] : cases) {
        auto config = autoPost;
        if (stored) config["visibility"] = *stored;
        auto listen = sampleListen();
        // The idempotency key depends on the listen, so a fresh identifier gives each round a key
        // of its own.
        listen.listen.id = platform::UUID::random();
        channel(config).write(listen, {});
        EXPECT_THAT(server.requests().back().body, HasSubstr("&visibility=" + sent))
            << stored.value_or("absent");
    }
}

TEST_F(ActivityPubChannelTest, APostWhoseRecordCannotBeStoredStillCountsAsDone) {
    // The status is already on the server when storing fails. The failure therefore only reaches
    // the error log, and write returns normally.
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("database is locked")));

    EXPECT_NO_THROW(channel(autoPost).write(sampleListen(), {}));

    EXPECT_THAT(server.statuses(), SizeIs(1));
    EXPECT_THAT(environment.logged(ActivityPubChannel::logCategory, Level::error),
                ElementsAre(sampleListenPrefix() +
                            "Posted, but the publication could not be stored: database is locked"));
}

TEST_F(ActivityPubChannelTest, ARejectedTokenIsPassedOnAndLogged) {
    // The queued 401 answers the status request itself, so the rejection arrives after the limit
    // has been fetched.
    server.queue("/api/v1/statuses", {{.status = 401, .body = R"({"error":"The access token is invalid"})"}});

    const auto failure = writeFailure(channel(autoPost));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::tokenExpired);
    EXPECT_THAT(environment.logged(ActivityPubChannel::logCategory, Level::error),
                ElementsAre(sampleListenPrefix() + "Post failed: Connection expired. Please reconnect."));
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, APostLongerThanTheServersLimitIsShortenedAtAWord) {
    auto config = autoPost;
    config["autoTemplate"] = "{{title}} by {{artist}} {{appleMusicURL}} #NowPlaying #Orvell";
    // "Teardrop by Massive Attack " is 27 characters, the link counts 23, "…" one.
    server.setCharacterLimit(52);

    // The full text counts 27 + 23 + 12 + 8 = 70. Keeping " #NowPlaying" would still need 62,
    // above 52, so the cut falls right after the link.
    channel(config).write(listenWithAppleMusicLink(), {});

    EXPECT_THAT(server.statuses(), ElementsAre("Teardrop by Massive Attack https://music.apple.com/song/1…"));
    // The limit has to be known before the text can be cut, so the instance description is the
    // first request.
    EXPECT_THAT(server.requests().front().path, "/api/v2/instance");
    EXPECT_THAT(
        environment.logged(ActivityPubChannel::logCategory, Level::info),
        ::testing::Contains(sampleListenPrefix() + "Post shortened to the server's limit of 52 characters"));
}

TEST_F(ActivityPubChannelTest, TheLimitComesFromTheOlderInstanceDescriptionElseItIs500) {
    auto config = autoPost;
    // The whole text counts 9 + 600 + 18 = 627: within the older description's 700, but over the
    // fallback of 500. Under 500 the only cut that fits is the one before the filler, which gives
    // "Teardrop…".
    const auto filler = std::string(600, 'x');
    config["autoTemplate"] = "{{title}} " + filler + " by {{artist}}";
    const Answer notFound{.status = 404, .body = R"({"error":"Record not found"})"};
    const Answer older{.body = R"({"uri":"127.0.0.1","configuration":{"statuses":{"max_characters":700}}})"};
    const Answer silent{.body = R"({"uri":"127.0.0.1","title":"An old server"})"};
    struct LimitCase {
        Answer v2;
        Answer v1;
        std::string posted;
    };
    // The older description is used when the newer one is not found. A description without a limit
    // counts as no answer, so the last two cases both end at 500.
    const std::vector<LimitCase> cases{
        {notFound, older, "Teardrop " + filler + " by Massive Attack"},
        {notFound, silent, "Teardrop…"},
        {silent, notFound, "Teardrop…"},
    };
    // A limit this high would let the text through whole, so a shortened post proves that the
    // queued answers were used.
    server.setCharacterLimit(5000);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        server.queue("/api/v2/instance", {cases[index].v2});
        server.queue("/api/v1/instance", {cases[index].v1});
        auto listen = sampleListen();
        listen.listen.id = platform::UUID::random();
        channel(config).write(listen, {});
        EXPECT_EQ(server.statuses().back(), cases[index].posted) << index;
    }
}

TEST_F(ActivityPubChannelTest, APostThatCannotBeShortenedToFitFailsOnceAndTellsTheUser) {
    auto config = autoPost;
    // The first word alone is 40 characters and 41 with the ellipsis, so no cut fits within 30.
    config["autoTemplate"] = std::string(40, 'x') + " {{title}}";
    server.setCharacterLimit(30);

    const auto failure = writeFailure(channel(config));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::postTooLong);
    EXPECT_STREQ(failure->what(),
                 "The post is longer than the server's limit of 30 characters, even shortened. Shorten the "
                 "post template.");
    // The failure is permanent, since the same text would be too long on every attempt. The notice
    // carries the message to the user, who can change the template.
    const auto classified = failure->publishFailure();
    EXPECT_EQ(classified.kind, PublishFailureKind::permanent);
    ASSERT_TRUE(classified.notice);
    EXPECT_EQ(classified.notice->body, failure->what());
    EXPECT_THAT(statusRequests(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, AServerThatCannotSayItsLimitGetsNoPostAndItIsTriedAgainLater) {
    const Answer unavailable{.status = 503, .body = "<html>Bad Gateway</html>", .contentType = "text/html"};
    // Queued five times, so that repeated requests meet the same answer. Unlike a 404, a 503 does
    // not lead to the fallback of 500: the limit stays unknown and nothing is posted.
    server.queue("/api/v2/instance", std::vector<Answer>(5, unavailable));

    const auto failure = writeFailure(channel(autoPost));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::serverNotReachable);
    EXPECT_EQ(failure->publishFailure().kind, PublishFailureKind::retry);
    EXPECT_THAT(statusRequests(), IsEmpty());
}

TEST_F(ActivityPubChannelTest, IsConfiguredWithATokenAndAServerWhateverTheirText) {
    // Only the presence of both items counts here. An empty token and "x" as the server are
    // enough, although write makes stricter demands on the server's URL.
    EXPECT_TRUE(channel({}, Items{{"accessToken", ""}, {"serverURL", "x"}}).isConfigured());
    EXPECT_FALSE(channel({}, Items{{"accessToken", "token"}}).isConfigured());
    EXPECT_FALSE(
        ActivityPubChannel(ChannelInstanceID{"activitypub"}, "Mastodon", {}, std::nullopt).isConfigured());
}

TEST_F(ActivityPubChannelTest, TheTrackActionOpensTheManualPostDialogAndNamesTheServer) {
    std::vector<std::string> openedFor;
    // Captured by reference, so the test can change the host after the actions were created. It is
    // declared before the scope and therefore outlives the functions that refer to it.
    std::optional<std::string> host;
    platform::DependencyScope scope([&](platform::DependencyValues& values) {
        auto keychain = ActivityPubKeychainClientKey::testValue();
        keychain.serverHost = [&] { return host; };
        values.set<ActivityPubKeychainClientKey>(keychain);
        values.set<ManualPostDialogClientKey>(
            {.openActivityPubPostDialog =
                 [&](const TrackWithContext& track) { openedFor.push_back(track.track.title); },
             .openBlueskyPostDialog = {}});
    });
    // Without an account there is no action to offer.
    EXPECT_THAT(channel({}, Items{}).trackActions(), IsEmpty());

    const auto actions = channel({}).trackActions();
    ASSERT_THAT(actions, SizeIs(1));
    const auto& post = actions.front();
    EXPECT_EQ(post.id, "post");
    EXPECT_EQ(post.systemImage, "paperplane");
    EXPECT_EQ(post.label(sampleListen()), "Post to Mastodon");
    // The label asks for the host each time it is called: the action created earlier now shows the
    // new server, where it said "Mastodon" while no host was known.
    host = "fosstodon.org";
    EXPECT_EQ(post.label(sampleListen()), "Post to fosstodon.org");
    post.perform(sampleListen(), {});
    EXPECT_THAT(openedFor, ElementsAre("Teardrop"));
}

TEST(ActivityPubErrorTest, ARejectedLoginOrServerStopsTheEntryForTheUserWhileOtherFaultsAreTriedAgain) {
    // Cases the user has to resolve, such as a login or a server address, wait for the user. An
    // unreachable server is retried, and rate limiting keeps a kind of its own.
    const std::vector<std::pair<Case, PublishFailureKind>> cases{
        {Case::notAuthenticated, PublishFailureKind::needsUser},
        {Case::tokenExpired, PublishFailureKind::needsUser},
        {Case::invalidServerURL, PublishFailureKind::needsUser},
        {Case::insecureServerURL, PublishFailureKind::needsUser},
        {Case::unsupportedServer, PublishFailureKind::needsUser},
        {Case::rateLimited, PublishFailureKind::rateLimited},
        {Case::serverNotReachable, PublishFailureKind::retry},
    };
    for (const auto& [errorCase, kind] : cases)
        EXPECT_EQ(ActivityPubError(errorCase).publishFailure().kind, kind)
            << ActivityPubError(errorCase).what();
}

} // namespace
} // namespace orvell
