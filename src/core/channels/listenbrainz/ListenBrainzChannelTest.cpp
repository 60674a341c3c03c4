/*
 * Runs the channel against a local HTTP server and checks the requests it sends, the publications
 * it stores, the lines it logs and the errors it throws. The fixture scripts the answers for
 * recent listens, feedback and deletion, while the test server itself judges submissions and keeps
 * those it accepted. Tests get their channels from channel() or signedIn(), each call giving a new
 * channel with a new API object, whereas the environment and the server are shared for the length
 * of a test. Logs, requests and publications therefore add up over the calls within one test.
 */
#include "core/channels/listenbrainz/ListenBrainzChannel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using Case = ListenBrainzError::Case;
using Answer = ListenBrainzTestServer::Answer;
using Level = platform::SystemLogLevel;
using Publication = ChannelTestEnvironment::StoredPublication;

const std::string token = "lb-token";
constexpr auto category = ListenBrainzChannel::logCategory;

// Fixes the error type for this suite. The qualified call reaches the shared template in orvell;
// an unqualified one could find this function again.
template <class Operation>
std::optional<ListenBrainzError> failureOf(Operation&& operation) {
    return orvell::failureOf<ListenBrainzError>(std::forward<Operation>(operation));
}

// The recent listens a server lists, each as (listened_at, recording_msid).
std::string listensAnswer(const std::vector<std::pair<std::int64_t, std::string>>& listens) {
    auto items = json::array();
    for (const auto& [listenedAt, msid] : listens) {
        // Title and artist differ from those of the sample listen, Massive Attack's "Teardrop", so
        // an MSID found through this answer shows that the lookup goes by time and not by
        // metadata.
        items.push_back(
            {{"listened_at", listenedAt},
             {"recording_msid", msid},
             {"track_metadata", {{"track_name", "Other title"}, {"artist_name", "Other artist"}}}});
    }
    return json{{"payload", {{"count", listens.size()}, {"listens", items}}}}.dump();
}

// Gives the listen a ListenBrainz enrichment whose external identifier is the MBID. This is what
// like() and unlike() send as recording_mbid and what the recording page's URL is made from.
TrackWithContext withRecording(TrackWithContext listen, std::string mbid) {
    auto enrichment = sampleEnrichment(ChannelType::listenbrainz, std::nullopt, std::nullopt);
    enrichment.externalID = std::move(mbid);
    return withEnrichments(std::move(listen), {enrichment});
}

class ListenBrainzChannelTest : public testing::Test {
protected:
    // Sets a successful default for each scripted endpoint. The default list of recent listens is
    // empty, so a test that writes without scripting recentListens gets a publication without
    // MSID.
    ListenBrainzChannelTest() {
        server.http().server().Get(R"(/1/user/.+/listens)", recentListens.handler());
        server.http().server().Post("/1/feedback/recording-feedback", feedback.handler());
        server.http().server().Post("/1/delete-listen", deletion.handler());
        recentListens.answer({{200, {}, listensAnswer({})}});
        feedback.answer({{200, {}, R"({"status": "ok"})"}});
        deletion.answer({{200, {}, R"({"status": "ok"})"}});
    }

    // A channel whose client talks to `baseURL` through an API object of its own.
    ListenBrainzChannel channel(const ChannelTestEnvironment::Items& items,
                                const std::string& instanceID = "listenbrainz",
                                std::optional<std::string> apiBaseURL = std::nullopt) {
        // The channel takes its client while it is being constructed, so the override has to be in
        // force only until the return below. The channel goes on using that client after the scope
        // has ended.
        platform::DependencyScope scope([&](platform::DependencyValues& values) {
            values.set<ListenBrainzClientKey>(ListenBrainzClient::forwardingTo(
                std::make_shared<ListenBrainzAPI>(apiBaseURL.value_or(server.baseUrl()))));
        });
        return environment.channel<ListenBrainzChannel>(instanceID, std::nullopt, items);
    }

    // Complete credentials, with the token the server accepts. Two calls give two channels that
    // share no API object, so a test about state kept between requests must hold on to one
    // channel.
    ListenBrainzChannel signedIn() { return channel({{"userToken", token}, {"username", "alice"}}); }

    std::vector<platform::RecordedHttpRequest> requests() const { return server.http().requests(); }

    // The order of these members matters: they are destroyed in reverse, so the server goes before
    // the endpoints whose handlers it was given, and the environment goes last.
    ChannelTestEnvironment environment;
    ScriptedEndpoint recentListens, feedback, deletion;
    ListenBrainzTestServer server{token};
};

TEST_F(ListenBrainzChannelTest, WritingSubmitsTheListenAndStoresTheMSIDOfTheFirstListenWithinTwoSeconds) {
    // The first listen is 3 s away and is skipped, the second is exactly 2 s away and is taken.
    // The exact match comes third and is never reached, which pins down that the server's order
    // wins over the smallest distance.
    recentListens.answer(
        {{200,
          {},
          listensAnswer({{1700000003, "msid-3s"}, {1699999998, "msid-2s"}, {1700000000, "msid-exact"}})}});

    signedIn().write(sampleListen(), {});

    ASSERT_EQ(server.accepted().size(), 1u);
    EXPECT_EQ(server.accepted()[0]["listen_type"], "single");
    EXPECT_EQ(server.accepted()[0]["payload"][0]["listened_at"], 1700000000) << "the fraction is cut off";
    // Request 0 is the submission, request 1 the lookup. The bounds are 1700000000 minus and plus
    // 2.
    EXPECT_EQ(requests().at(1).target, "/1/user/alice/listens?min_ts=1699999998&max_ts=1700000002&count=5");
    EXPECT_EQ(requests().at(1).headers.value("Authorization"), "Token lb-token");
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{sampleListen().listen.id, ChannelInstanceID{"listenbrainz"},
                                        "msid-2s", std::nullopt}));
    EXPECT_THAT(
        environment.logged(category, Level::info),
        ElementsAre(sampleListenPrefix() + "Scrobbled", sampleListenPrefix() + "Stored MSID msid-2s"));
}

TEST_F(ListenBrainzChannelTest, WithoutAnMSIDThePublicationIsStoredAnyway) {
    // One listen is found, but at 3 s it lies outside the window, so this is the case of a lookup
    // that succeeds without a match.
    recentListens.answer({{200, {}, listensAnswer({{1700000003, "msid-3s"}})}});
    signedIn().write(sampleListen(), {});
    // Lines written with logWarning are found under Level::error, here and in the other tests.
    EXPECT_EQ(environment.logged(category, Level::error),
              std::vector{sampleListenPrefix() +
                          "Could not retrieve MSID for listen - delete will not be available"});

    // Now the lookup itself fails. It logs its own line and then the same closing line as a lookup
    // without a match, so the full list below has three entries, the first left over from the
    // write above.
    recentListens.answer({{503}});
    signedIn().write(sampleListen(), {});

    const auto stored = environment.publications();
    // Both writes were of the same listen, and each left a publication of its own.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].externalID, std::nullopt);
    EXPECT_EQ(stored[1].externalID, std::nullopt);
    EXPECT_THAT(
        environment.logged(category, Level::error),
        ElementsAre(
            sampleListenPrefix() + "Could not retrieve MSID for listen - delete will not be available",
            sampleListenPrefix() +
                "MSID lookup failed (ListenBrainz service is temporarily offline); storing "
                "publication without MSID",
            sampleListenPrefix() + "Could not retrieve MSID for listen - delete will not be available"));
}

// A program ended while it looks the MSID up must find the listen published at its next start,
// or it would send the accepted listen again.
TEST_F(ListenBrainzChannelTest, TheListenIsRecordedAsPublishedBeforeItsMSIDIsLookedUp) {
    // A second server is used because the fixture's server already has a handler for this route.
    // The new handler looks at the stored publications at the very moment the lookup arrives.
    ListenBrainzTestServer lookingUp{token};
    std::vector<Publication> storedAtLookup;
    lookingUp.http().server().Get(
        R"(/1/user/.+/listens)", [&](const httplib::Request&, httplib::Response& response) {
            storedAtLookup = environment.publications();
            response.set_content(listensAnswer({{1700000000, "msid-exact"}}), "application/json");
        });

    // write() waits for the lookup's answer, so storedAtLookup has been filled by the time the
    // call returns.
    channel({{"userToken", token}, {"username", "alice"}}, "listenbrainz", lookingUp.baseUrl())
        .write(sampleListen(), {});

    const auto withoutMSID =
        Publication{sampleListen().listen.id, ChannelInstanceID{"listenbrainz"}, std::nullopt, std::nullopt};
    EXPECT_THAT(storedAtLookup, ElementsAre(withoutMSID));
    // Still a single publication afterwards: the MSID is added to the existing one instead of
    // being stored as a second.
    auto withMSID = withoutMSID;
    withMSID.externalID = "msid-exact";
    EXPECT_THAT(environment.publications(), ElementsAre(withMSID));
}

TEST_F(ListenBrainzChannelTest, WritingNeedsTheTokenAndTheUserName) {
    // Nothing, the token alone and the user name alone: each lacks at least one of the two items
    // that write() asks for.
    const std::vector<ChannelTestEnvironment::Items> incomplete{
        {}, {{"userToken", token}}, {{"username", "alice"}}};
    for (const auto& items : incomplete) {
        EXPECT_EQ(failureOf([&] { channel(items).write(sampleListen(), {}); })->errorCase(),
                  Case::notAuthenticated);
    }
    // The check comes before the first request, so not even the submission of the channel that had
    // a token went out.
    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());

    channel({{"userToken", token}}).updateNowPlaying(sampleListen(), {});
    EXPECT_EQ(server.accepted().size(), 1u) << "now playing needs no user name";
}

// One way a submission can fail and the error expected for it. The defaults describe a reachable
// server, the right token and an error without a code, so a row spells out only what differs. Rows
// are filled by position, so a new field belongs at the end.
struct FailureCase {
    std::string name;
    std::vector<Answer> answers;
    Case error;
    std::int64_t code = 0;
    std::string storedToken = token;
    bool unreachable = false;
};

TEST_F(ListenBrainzChannelTest, EachFailureOfTheServerBecomesItsErrorAndNothingIsStored) {
    // Only the apiError rows carry a code, which is the HTTP status: 400 and 501. The other
    // statuses have an error case of their own and leave the code at 0. The row with the wrong
    // token needs no scripted answer, because the server itself refuses a token other than its
    // own.
    const std::vector<FailureCase> cases{
        {"bad request", {{400, {}, R"({"code": 400, "error": "Invalid listen"})"}}, Case::apiError, 400},
        {"wrong token", {}, Case::invalidToken, 0, "other-token"},
        {"rate limited", {{429, {{"X-RateLimit-Reset-In", "30"}}}}, Case::rateLimitExceeded},
        {"offline", {{500}, {502}, {503}, {504}, {503}}, Case::serviceOffline},
        {"not implemented", {{501}}, Case::apiError, 501},
        {"unreachable", {}, Case::networkError, 0, token, true},
    };
    for (const auto& testCase : cases) {
        server.queueAnswers(testCase.answers);
        // A new channel for each row also means a new API object. The pause begun by the
        // rate-limited row therefore does not reach the rows after it, which would otherwise fail
        // with rateLimitExceeded.
        const auto publishing =
            channel({{"userToken", testCase.storedToken}, {"username", "alice"}}, "listenbrainz",
                    testCase.unreachable ? std::optional(unreachableBaseURL()) : std::nullopt);

        const auto error = failureOf([&] { publishing.write(sampleListen(), {}); });

        ASSERT_TRUE(error) << testCase.name;
        EXPECT_EQ(error->errorCase(), testCase.error) << testCase.name;
        EXPECT_EQ(error->code(), testCase.code) << testCase.name;
        // Of all these failures only the 429 may count as a rate-limit refusal; the offline and
        // network errors must not.
        EXPECT_EQ(isRateLimitRefusal(*error), testCase.error == Case::rateLimitExceeded) << testCase.name;
    }
    // Checked once after the loop, since both collections grow over all rows: a single accepted or
    // stored listen in any of them would show here.
    EXPECT_THAT(server.accepted(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(ListenBrainzChannelTest, AStoredTokenThatCouldForgeHeadersIsRefusedBeforeAnyRequest) {
    // The token becomes part of the Authorization header, where the line break would end that
    // header and start another one. It has to be refused with invalidToken in each operation tried
    // here, before a request is made.
    const auto forged = channel({{"userToken", token + "\r\nX-Injected: 1"}, {"username", "alice"}});

    EXPECT_EQ(failureOf([&] { forged.write(sampleListen(), {}); })->errorCase(), Case::invalidToken);
    EXPECT_EQ(failureOf([&] { forged.updateNowPlaying(sampleListen(), {}); })->errorCase(),
              Case::invalidToken);
    // The listen needs an MBID here. Without one, like() would log and return before handing the
    // token to the client, and there would be no error to check.
    EXPECT_EQ(failureOf([&] { forged.like(withRecording(sampleListen(), "mbid-1"), {}); })->errorCase(),
              Case::invalidToken);

    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(ListenBrainzChannelTest, ARateLimitPausesListensAndNowPlayingUntilTheServersDelayHasPassed) {
    // The same channel is kept for the whole test, because the pause is remembered by the API
    // object behind it and a second signedIn() would start without one.
    const auto publishing = signedIn();
    server.queueAnswers({{429, {{"X-RateLimit-Reset-In", "30"}}}});

    EXPECT_EQ(failureOf([&] { publishing.write(sampleListen(), {}); })->errorCase(), Case::rateLimitExceeded);
    // One second before the 30 s are over both kinds of submission are still refused, although the
    // 429 answered a listen and not a now-playing report: the pause is common to both.
    environment.client().setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(29));
    EXPECT_EQ(failureOf([&] { publishing.updateNowPlaying(sampleListen(), {}); })->errorCase(),
              Case::rateLimitExceeded);
    EXPECT_EQ(failureOf([&] { publishing.write(sampleListen(), {}); })->errorCase(), Case::rateLimitExceeded);
    // Three calls were refused, but only the first of them reached the server.
    EXPECT_EQ(requests().size(), 1u) << "refused without a request";

    // The delay ends at exactly 30 s; that moment already counts as passed.
    environment.client().setNow(ClientTestEnvironment::defaultNow + std::chrono::seconds(30));
    publishing.write(sampleListen(), {});
    EXPECT_EQ(server.accepted().size(), 1u);
    EXPECT_EQ(environment.publications().size(), 1u);
}

TEST_F(ListenBrainzChannelTest, NowPlayingIsSentWithATokenAndSilentlySkippedWithout) {
    // Without a token the call neither throws nor sends, unlike write(), which throws
    // notAuthenticated.
    channel({}).updateNowPlaying(sampleListen(), {});
    EXPECT_THAT(requests(), IsEmpty());

    signedIn().updateNowPlaying(sampleListen(), {});

    ASSERT_EQ(server.accepted().size(), 1u);
    EXPECT_EQ(server.accepted()[0]["listen_type"], "playing_now");
    // A track that is still playing has no listening time yet, so the field is absent, and no
    // publication is stored for it.
    EXPECT_FALSE(server.accepted()[0]["payload"][0].contains("listened_at"));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Updated Now Playing"));
    EXPECT_THAT(environment.publications(), IsEmpty());

    // Only the missing token is passed over in silence. A token that the server refuses still
    // reaches the caller as an error.
    server.queueAnswers({{401}});
    EXPECT_EQ(failureOf([&] { signedIn().updateNowPlaying(sampleListen(), {}); })->errorCase(),
              Case::invalidToken);
}

TEST_F(ListenBrainzChannelTest, LikeAndUnlikeSendFeedbackForTheRecordingMBID) {
    const auto listen = withRecording(sampleListen(), "mbid-1");

    signedIn().like(listen, {});
    signedIn().unlike(listen, {});

    const auto sent = requests();
    // One request each: feedback is addressed by the MBID alone, with no lookup before it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"recording_mbid": "mbid-1", "score": 1})"));
    EXPECT_EQ(json::parse(sent[1].body), json::parse(R"({"recording_mbid": "mbid-1", "score": 0})"));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Loved", sampleListenPrefix() + "Unloved"));
}

TEST_F(ListenBrainzChannelTest, LikeWithoutTokenOrMBIDLogsWhyAndSendsNothing) {
    // The first call has an MBID but no token, the other two a token but no MBID, so each refusal
    // is reached on its own. The first is logged as a warning, the others at info level.
    channel({}).like(withRecording(sampleListen(), "mbid-1"), {});
    signedIn().like(sampleListen(), {});
    signedIn().unlike(sampleListen(), {});

    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THAT(environment.logged(category, Level::error),
                ElementsAre(sampleListenPrefix() + "Cannot like track - not authenticated"));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Cannot like track - no MBID available",
                            sampleListenPrefix() + "Cannot unlike track - no MBID available"));
}

TEST_F(ListenBrainzChannelTest, DeleteUsesTheMSIDOfThisInstancesOwnPublication) {
    auto listen = sampleListen();
    // The other instance's publication comes first, so code that took the first publication with
    // an MSID would send "msid-other".
    listen.publications = {
        {.listenID = listen.listen.id,
         .channelID = ChannelInstanceID{"listenbrainz:1A2B"},
         .externalID = "msid-other"},
        {.listenID = listen.listen.id,
         .channelID = ChannelInstanceID{"listenbrainz"},
         .externalID = "msid-own"},
    };

    signedIn().deleteListen(listen, {});

    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(json::parse(requests()[0].body),
              json::parse(R"({"listened_at": 1700000000, "recording_msid": "msid-own"})"));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Delete requested",
                            sampleListenPrefix() + "Found MSID msid-own",
                            sampleListenPrefix() + "Deleted \"Teardrop\""));
}

TEST_F(ListenBrainzChannelTest, DeleteWithoutTokenOrOwnMSIDLogsWhyAndSendsNothing) {
    // Covers both ways of having no MSID of one's own: only another instance has published the
    // listen, or this instance has, but without storing an MSID. Both give the same log line.
    auto onlyOther = sampleListen();
    onlyOther.publications = {{.listenID = onlyOther.listen.id,
                               .channelID = ChannelInstanceID{"listenbrainz:1A2B"},
                               .externalID = "msid-other"}};
    auto withoutMSID = sampleListen();
    withoutMSID.publications = {
        {.listenID = withoutMSID.listen.id, .channelID = ChannelInstanceID{"listenbrainz"}}};

    channel({}).deleteListen(onlyOther, {});
    signedIn().deleteListen(onlyOther, {});
    signedIn().deleteListen(withoutMSID, {});

    EXPECT_THAT(requests(), IsEmpty());
    const auto noMSID =
        sampleListenPrefix() + "Cannot delete - no MSID stored (track may predate MSID storage)";
    EXPECT_THAT(environment.logged(category, Level::error),
                ElementsAre(sampleListenPrefix() + "Cannot delete - no token configured", noMSID, noMSID));
}

TEST_F(ListenBrainzChannelTest, AFailedDeletionReachesTheCaller) {
    auto listen = sampleListen();
    listen.publications = {{.listenID = listen.listen.id,
                            .channelID = ChannelInstanceID{"listenbrainz"},
                            .externalID = "msid-own"}};
    // The listen has its own MSID and the channel a token, so the request is really sent and the
    // 401 comes from the server.
    deletion.answer({{401}});
    EXPECT_EQ(failureOf([&] { signedIn().deleteListen(listen, {}); })->errorCase(), Case::invalidToken);
}

TEST_F(ListenBrainzChannelTest, TheTrackActionsShowOrFindTheRecordingAndScrobbleByHand) {
    const auto actions = signedIn().trackActions();
    ASSERT_EQ(actions.size(), 3u);
    const auto& open = actions[0];
    const auto& copyLink = actions[1];
    const auto& scrobble = actions[2];
    EXPECT_EQ(open.id, "open");
    EXPECT_EQ(copyLink.id, "copyLink");
    EXPECT_EQ(scrobble.id, "scrobble");

    const auto unknown = sampleListen();
    EXPECT_TRUE(open.isAvailable(unknown));
    EXPECT_EQ(open.label(unknown), "Find track on ListenBrainz");
    EXPECT_FALSE(copyLink.isAvailable(unknown));
    // Nothing is compared yet: the opened URLs add up, and the check below expects the search
    // first and the recording page second.
    open.perform(unknown, {});

    const auto known = withRecording(sampleListen(), "8f3471b5-7e6a-48da-86a9-c1c07a0f47ae");
    const std::string recording = "https://listenbrainz.org/recording/8f3471b5-7e6a-48da-86a9-c1c07a0f47ae";
    EXPECT_EQ(open.label(known), "Show track on ListenBrainz");
    EXPECT_TRUE(copyLink.isAvailable(known));
    EXPECT_EQ(copyLink.label(known), "Copy ListenBrainz track link");
    open.perform(known, {});
    // The second way of copying puts a Markdown link on the pasteboard, with artist and title as
    // its text.
    copyLink.subActions.at(1).perform(known, {});

    EXPECT_THAT(environment.openedURLs(),
                ElementsAre("https://listenbrainz.org/search/?search_term=Massive%20Attack%20%22Teardrop%22"
                            "&search_type=track",
                            recording));
    EXPECT_THAT(environment.pasteboardTexts(), ElementsAre("[Massive Attack - Teardrop](" + recording + ")"));

    // The clock is moved to 300 s after the recognition before the manual scrobble is tried. The
    // action then submits the listen and also stores its publication, as the two counts show.
    environment.client().setNow(unknown.listen.recognizedAt + std::chrono::seconds(300));
    EXPECT_TRUE(scrobble.isAvailable(unknown));
    scrobble.perform(unknown, {});
    EXPECT_EQ(server.accepted().size(), 1u);
    EXPECT_EQ(environment.publications().size(), 1u);
}

TEST_F(ListenBrainzChannelTest, TheSearchAndRecordingPagesLiveOnTheConfiguredWebSite) {
    // Both kinds of page must follow this setting, so the search and the recording URL are each
    // checked against the changed origin.
    environment.settings().set("listenBrainzWebsiteOrigin", std::string("https://lb.example.org"));
    EXPECT_EQ(ListenBrainzChannel::searchURL("Simon & Garfunkel", "Mrs. Robinson"),
              "https://lb.example.org/search/?search_term=Simon%20%26%20Garfunkel%20%22Mrs.%20Robinson%22"
              "&search_type=track");
    EXPECT_EQ(withRecording(sampleListen(), "8f3471b5").listenBrainzRecordingURL(),
              "https://lb.example.org/recording/8f3471b5");
}

TEST_F(ListenBrainzChannelTest, AnswersForTheTypeAndTheInstance) {
    EXPECT_EQ(ListenBrainzChannel::defaultDisplayName(), "ListenBrainz");
    EXPECT_EQ(signedIn().publishBatchLimit(), 25);
    EXPECT_EQ(signedIn().channelType(), ChannelType::listenbrainz);
    EXPECT_TRUE(channel({{"userToken", ""}}).isConfigured()) << "an empty token counts";
    EXPECT_FALSE(channel({{"username", "alice"}}).isConfigured());
    // A channel constructed without a keychain counts as not configured, the same as one whose
    // keychain lacks the token.
    EXPECT_FALSE(
        ListenBrainzChannel(ChannelInstanceID{"listenbrainz"}, "x", {}, std::nullopt).isConfigured());

    // From here on reading the keychain fails. isConfigured() must answer false then and not let
    // the failure out.
    environment.keychain().setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    EXPECT_FALSE(ListenBrainzChannel(ChannelInstanceID{"listenbrainz"}, "x", {},
                                     ChannelKeychain(ChannelInstanceID{"listenbrainz"}))
                     .isConfigured());
}

} // namespace
} // namespace orvell
