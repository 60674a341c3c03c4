/*
 * Runs the channel with a live client against two local HTTP servers, one for submissions and one
 * for the xrpc calls, so requests are checked as they go over the wire. The fixture's environment
 * supplies the keychain and captures publications, enrichment requests, log lines, opened URLs and
 * pasteboard texts. Tests script the servers' answers, build a channel from a set of keychain
 * items, run an operation and then compare what was sent with what was stored or logged.
 */
#include "core/channels/rocksky/RockskyChannel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;
using Case = RockskyError::Case;
using Answer = ListenBrainzTestServer::Answer;
using Level = platform::SystemLogLevel;
using Publication = ChannelTestEnvironment::StoredPublication;

// The submission server is constructed with this same token, so a signed-in channel must send
// exactly this value.
const std::string token = "rocksky-token";
constexpr auto category = RockskyChannel::logCategory;
const std::string songURI = "at://did:plc:abc/app.rocksky.song/3xyz";

// Fixes the error type for this file. The orvell:: qualifier selects the shared helper instead of
// this function of the same name.
template <class Operation>
std::optional<RockskyError> failureOf(Operation&& operation) {
    return orvell::failureOf<RockskyError>(std::forward<Operation>(operation));
}

// Attaches a Rocksky enrichment whose URL and status are set independently, which lets a test
// build a completed lookup that has no page.
TrackWithContext withRockskyPage(TrackWithContext listen, std::optional<std::string> url,
                                 ServiceEnrichmentStatus status = ServiceEnrichmentStatus::completed) {
    return withEnrichments(std::move(listen),
                           {sampleEnrichment(ChannelType::rocksky, std::move(url), std::nullopt, status)});
}

class RockskyChannelTest : public testing::Test {
protected:
    // By default a match finds the song and a reaction gets an empty 204. Both reaction endpoints
    // share one scripted handler, so tests tell a like from a dislike by the request path.
    RockskyChannelTest() {
        xrpc.server().Get("/xrpc/app.rocksky.song.matchSong", match.handler());
        xrpc.server().Post(std::string(RockskyAPI::likeSongEndpoint), reaction.handler());
        xrpc.server().Post(std::string(RockskyAPI::dislikeSongEndpoint), reaction.handler());
        match.answer({{200, {}, json{{"uri", songURI}}.dump()}});
        reaction.answer({{204}});
    }

    RockskyChannel channel(const ChannelTestEnvironment::Items& items) {
        // The scope must still be open when the channel is constructed, since that is when the
        // channel takes its client. It closes on return, and the channel goes on using the client
        // it took.
        platform::DependencyScope scope([&](platform::DependencyValues& values) {
            values.set<RockskyClientKey>(RockskyClient::live(
                {.submission = submissions.baseUrl(), .xrpc = xrpc.baseUrl(), .web = "https://rocksky.app"},
                ChannelKeychain(ChannelInstanceID{"rocksky"})));
        });
        return environment.channel<RockskyChannel>("rocksky", std::nullopt, items);
    }

    // Holds both a token and a did, so a write through this channel also qualifies for the track
    // page request.
    RockskyChannel signedIn() { return channel({{"userToken", token}, {"did", "did:plc:abc"}}); }

    ChannelTestEnvironment environment;
    ScriptedEndpoint match, reaction;
    ListenBrainzTestServer submissions{token};
    platform::TestHttpServer xrpc;
};

TEST_F(RockskyChannelTest, WritingScrobblesStoresThePublicationAndAsksForTheTrackPage) {
    signedIn().write(sampleListen(), {});

    ASSERT_EQ(submissions.accepted().size(), 1u);
    EXPECT_EQ(submissions.accepted()[0]["listen_type"], "single");
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{sampleListen().listen.id, ChannelInstanceID{"rocksky"}}));
    // The page is requested for the track's ID, whereas the publication above is stored under the
    // listen's ID.
    EXPECT_THAT(environment.enrichmentRequests(),
                ElementsAre(std::pair{sampleListen().track.id, ChannelType::rocksky}));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Scrobbled to Rocksky",
                            sampleListenPrefix() + "Triggering post-scrobble enrichment for Rocksky"));
}

struct EnrichmentCase {
    std::string name;
    ChannelTestEnvironment::Items items;
    // Without a value the listen is written with no Rocksky enrichment at all.
    std::optional<ServiceEnrichmentStatus> page;
    bool asked;
};

TEST_F(RockskyChannelTest, TheTrackPageIsAskedForWhenTheAccountIsKnownAndThePageNotFoundYet) {
    const std::vector<EnrichmentCase> cases{
        {"user name only", {{"userToken", token}, {"username", "alice"}}, std::nullopt, true},
        {"no account", {{"userToken", token}}, std::nullopt, false},
        {"failed before",
         {{"userToken", token}, {"did", "did:plc:abc"}},
         ServiceEnrichmentStatus::failed,
         true},
        {"completed",
         {{"userToken", token}, {"did", "did:plc:abc"}},
         ServiceEnrichmentStatus::completed,
         false},
        {"pending", {{"userToken", token}, {"did", "did:plc:abc"}}, ServiceEnrichmentStatus::pending, false},
        {"in progress",
         {{"userToken", token}, {"did", "did:plc:abc"}},
         ServiceEnrichmentStatus::inProgress,
         false},
    };
    for (const auto& testCase : cases) {
        // The cases share one keychain, so items must not carry over. The username of the first
        // case would otherwise make the account known in the second, which expects no request.
        environment.keychain().removeAll("co.tavrin.Orvell.channel.rocksky");
        // The URL stays empty in every case, so the completed case shows that the status alone
        // prevents another request.
        const auto listen =
            testCase.page ? withRockskyPage(sampleListen(), std::nullopt, *testCase.page) : sampleListen();
        // Requests pile up over the loop, so each case is judged by the difference it makes.
        const auto before = environment.enrichmentRequests().size();

        channel(testCase.items).write(listen, {});

        EXPECT_EQ(environment.enrichmentRequests().size() - before, testCase.asked ? 1u : 0u)
            << testCase.name;
    }
    // Whether or not a page was requested, each write stored its publication.
    EXPECT_EQ(environment.publications().size(), cases.size());
}

struct FailureCase {
    std::string name;
    std::vector<Answer> answers;
    Case error;
    // Stays 0 for errors that carry no status code; here only the apiError cases set it, to 400
    // and 501.
    std::int64_t code = 0;
    // One request means the answer was final. Five means the first attempt and four retries.
    std::size_t requestCount = 1;
};

// Separates answers that are retried (429, 500, 502, 503, 504) from those that fail at once (400,
// 401, 501). The 501 case matters because it is a server error that still becomes an apiError
// after a single request.
TEST_F(RockskyChannelTest, EachFailureOfTheServiceBecomesItsErrorAndNothingFollows) {
    const std::vector<FailureCase> cases{
        {"bad request", {{400, {}, R"({"error": "bad"})"}}, Case::apiError, 400},
        {"unauthorised", {{401}}, Case::invalidToken},
        {"rate limited after the retries",
         {{429}, {429}, {429}, {429}, {429}},
         Case::rateLimitExceeded,
         0,
         5},
        {"offline after the retries", {{503}, {503}, {500}, {502}, {504}}, Case::serviceOffline, 0, 5},
        {"not implemented", {{501}}, Case::apiError, 501},
    };
    const auto publishing = signedIn();
    for (const auto& testCase : cases) {
        // One answer is queued for each expected request, so a case uses up its own answers and
        // leaves none for the next.
        submissions.queueAnswers(testCase.answers);
        const auto before = submissions.http().requests().size();

        const auto error = failureOf([&] { publishing.write(sampleListen(), {}); });

        ASSERT_TRUE(error) << testCase.name;
        EXPECT_EQ(error->errorCase(), testCase.error) << testCase.name;
        EXPECT_EQ(error->code(), testCase.code) << testCase.name;
        EXPECT_EQ(isRateLimitRefusal(*error), testCase.error == Case::rateLimitExceeded) << testCase.name;
        EXPECT_EQ(submissions.http().requests().size() - before, testCase.requestCount) << testCase.name;
    }
    // Checked after the whole loop: no failed write stored a publication or requested a page.
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
}

// Pins the order inside write: the submission has already been accepted when the store throws, and
// the page request never happens.
TEST_F(RockskyChannelTest, AFailedStoreSurfacesAfterTheScrobbleWentOut) {
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_THROW(signedIn().write(sampleListen(), {}), std::runtime_error);
    EXPECT_EQ(submissions.accepted().size(), 1u);
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
}

TEST_F(RockskyChannelTest, WithoutTokenWritingFailsAndNowPlayingSendsNothing) {
    // A did alone does not make the channel configured; the token is what counts.
    const auto anonymous = channel({{"did", "did:plc:abc"}});
    EXPECT_FALSE(anonymous.isConfigured());
    EXPECT_EQ(failureOf([&] { anonymous.write(sampleListen(), {}); })->errorCase(), Case::notAuthenticated);
    anonymous.updateNowPlaying(sampleListen(), {});
    // Covers both calls above: the write threw before any request, and the now playing update
    // returned silently.
    EXPECT_THAT(submissions.http().requests(), IsEmpty());

    signedIn().updateNowPlaying(sampleListen(), {});
    ASSERT_EQ(submissions.accepted().size(), 1u);
    EXPECT_EQ(submissions.accepted()[0]["listen_type"], "playing_now");
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Updated Now Playing on Rocksky"));
}

TEST_F(RockskyChannelTest, LikeAndUnlikeReactToTheMatchedSong) {
    auto listen = sampleListen();
    listen.track.isrc = "GBAAA9800001";
    // The recording MBID reaches the match request through the external ID of the ListenBrainz
    // enrichment, not through a field of the track.
    auto musicBrainz = sampleEnrichment(ChannelType::listenbrainz, std::nullopt, std::nullopt);
    musicBrainz.externalID = "mbid-1";
    listen = withEnrichments(listen, {musicBrainz});

    signedIn().like(listen, {});
    // The plain sample listen has neither ISRC nor MBID, so its match request below must leave
    // both parameters out instead of sending them empty.
    signedIn().unlike(sampleListen(), {});

    const auto sent = xrpc.requests();
    // Each reaction makes two requests, so the order is match, like, match, dislike.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].target, "/xrpc/app.rocksky.song.matchSong?title=Teardrop&artist=Massive%20Attack"
                              "&isrc=GBAAA9800001&mbId=mbid-1");
    EXPECT_EQ(sent[1].path, RockskyAPI::likeSongEndpoint);
    EXPECT_EQ(json::parse(sent[1].body), (json{{"uri", songURI}}));
    EXPECT_EQ(sent[2].target, "/xrpc/app.rocksky.song.matchSong?title=Teardrop&artist=Massive%20Attack");
    EXPECT_EQ(sent[3].path, RockskyAPI::dislikeSongEndpoint);
    EXPECT_THAT(
        environment.logged(category, Level::info),
        ElementsAre(sampleListenPrefix() + "Loved on Rocksky", sampleListenPrefix() + "Unloved on Rocksky"));
}

TEST_F(RockskyChannelTest, LikeWithoutTokenOrMatchLogsWhyAndSendsNoReaction) {
    // Stops at the missing token before any match request, so it adds nothing to the request count
    // below.
    channel({}).like(sampleListen(), {});
    // A successful answer without a uri counts as no match, not as an error.
    match.answer({{200, {}, "{}"}});
    signedIn().like(sampleListen(), {});
    signedIn().unlike(sampleListen(), {});

    EXPECT_EQ(xrpc.requests().size(), 2u) << "two matches, no reaction";
    // The channel writes these lines with logWarning, and they are read back here at the error
    // level.
    EXPECT_THAT(environment.logged(category, Level::error),
                ElementsAre(sampleListenPrefix() + "Like skipped \u2014 token miss",
                            sampleListenPrefix() + "Like skipped \u2014 no Rocksky song match",
                            sampleListenPrefix() + "Unlike skipped \u2014 no Rocksky song match"));

    // A refused token during the match is not treated as a missing match: it is thrown out of
    // like.
    match.answer({{401}});
    EXPECT_EQ(failureOf([&] { signedIn().like(sampleListen(), {}); })->errorCase(), Case::invalidToken);
}

TEST_F(RockskyChannelTest, ThePageActionsWaitForAPublicationAndAreEnabledOnceThePageIsKnown) {
    const auto actions = signedIn().trackActions();
    ASSERT_EQ(actions.size(), 3u);
    // The actions are addressed by position, so their order in trackActions matters here.
    const auto& open = actions[0];
    const auto& copyLink = actions[1];
    EXPECT_EQ(open.label(sampleListen()), "Show track on Rocksky");
    EXPECT_EQ(copyLink.label(sampleListen()), "Copy Rocksky track link");
    EXPECT_EQ(actions[2].id, "scrobble");

    const std::string page = "https://rocksky.app/did:plc:abc/song/3xyz";
    // Published but still without a URL: the page actions should be available and disabled.
    auto published = withRockskyPage(sampleListen(), std::nullopt, ServiceEnrichmentStatus::pending);
    published.publications = {{.listenID = published.listen.id, .channelID = ChannelInstanceID{"rocksky"}}};
    // The reverse case: the page is known but nothing was published, which must keep the actions
    // unavailable.
    const auto unpublished = withRockskyPage(sampleListen(), page);

    EXPECT_FALSE(open.isAvailable(unpublished));
    EXPECT_FALSE(copyLink.isAvailable(unpublished));
    EXPECT_TRUE(open.isAvailable(published));
    EXPECT_FALSE(open.isEnabled(published));
    EXPECT_FALSE(copyLink.isEnabled(published));

    auto found = withRockskyPage(published, page);
    EXPECT_TRUE(open.isEnabled(found));
    open.perform(found, {});
    // The first sub-action copies the bare address, the second a Markdown link labelled with
    // artist and title.
    copyLink.subActions.at(0).perform(found, {});
    copyLink.subActions.at(1).perform(found, {});

    EXPECT_THAT(environment.openedURLs(), ElementsAre(page));
    EXPECT_THAT(environment.pasteboardTexts(),
                ElementsAre(page, "[Massive Attack - Teardrop](" + page + ")"));
}

TEST_F(RockskyChannelTest, AnswersForTheType) {
    EXPECT_EQ(RockskyChannel::defaultDisplayName(), "Rocksky");
    EXPECT_FALSE(RockskyChannel::isTypeConfigured());
    environment.instanceKeychain("rocksky", {{"userToken", ""}});
    EXPECT_TRUE(RockskyChannel::isTypeConfigured());
    // No value means the channel sets no limit on how many listens are published in a batch.
    EXPECT_EQ(signedIn().publishBatchLimit(), std::nullopt);
    // Deleting a listen must complete without throwing and without any request to the xrpc server.
    signedIn().deleteListen(sampleListen(), {});
    EXPECT_THAT(xrpc.requests(), IsEmpty());
}

} // namespace
} // namespace orvell
