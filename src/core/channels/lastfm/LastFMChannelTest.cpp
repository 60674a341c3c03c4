/*
 * Checks LastFMChannel at two levels: against a recording client that turns each call into a line
 * of text, and through the real client against a local HTTP server. ChannelTestEnvironment
 * collects the publications, lookup requests, log lines, opened pages and copied texts that the
 * tests compare. The client dependency has to be in force while a channel is built, so each
 * fixture's channel() opens a scope around the construction. Most expectations use ElementsAre,
 * which checks order as well as content.
 */
#include "core/channels/lastfm/LastFMChannel.h"

#include "core/channels/lastfm/LastFMAPI.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/LastFMTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Case = LastFMError::Case;
using Level = platform::SystemLogLevel;
using Publication = ChannelTestEnvironment::StoredPublication;

const std::string sessionKey = "lastfm-session-key";
constexpr auto category = LastFMChannel::logCategory;

// Fixes the error type, so a test passes just the operation. The orvell:: qualifier selects the
// shared template instead of this one in the unnamed namespace.
template <class Operation>
std::optional<LastFMError> failureOf(Operation&& operation) {
    return orvell::failureOf<LastFMError>(std::forward<Operation>(operation));
}

// Stands in for Last.fm: records each call the channel makes as "<operation> <arguments>", and
// fails every call with `failure` while one is set. The operations a channel has no use for are
// left empty, so calling one fails.
class RecordingLastFM {
public:
    // Each lambda holds its own shared_ptr to the state, so a channel can keep its copy of the
    // client while calls() and failWith() still work on the same record.
    LastFMClient client() const {
        LastFMClient client;
        client.scrobble = [state = state_](const TrackWithContext& listen, const std::string& key,
                                           std::stop_token) {
            state->record("scrobble " + listen.listen.id.toString() + " " + key);
        };
        client.updateNowPlaying = [state = state_](const TrackWithContext& listen, const std::string& key,
                                                   std::stop_token) {
            state->record("updateNowPlaying " + listen.listen.id.toString() + " " + key);
        };
        client.loveTrack = [state = state_](const std::string& artist, const std::string& track,
                                            const std::string& key, std::optional<platform::UUID> trackID,
                                            std::stop_token) {
            state->record("loveTrack " + artist + " | " + track + " | " + key + " | " + labelOf(trackID));
        };
        client.unloveTrack = [state = state_](const std::string& artist, const std::string& track,
                                              const std::string& key, std::optional<platform::UUID> trackID,
                                              std::stop_token) {
            state->record("unloveTrack " + artist + " | " + track + " | " + key + " | " + labelOf(trackID));
        };
        return client;
    }

    // The failure stays in force for every later call until another replaces it; a null
    // exception_ptr would end it.
    void failWith(std::exception_ptr failure) {
        std::lock_guard lock(state_->mutex);
        state_->failure = std::move(failure);
    }

    // Returns a copy made under the lock, so a list a test already holds does not change with
    // later calls.
    std::vector<std::string> calls() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::exception_ptr failure;

        // The call is noted before the failure is thrown, so failed calls count too: three failing
        // operations leave three entries. The lock_guard releases the mutex when the exception
        // leaves.
        void record(std::string call) {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
            if (failure) std::rethrow_exception(failure);
        }
    };

    // An absent id is written out as "none", so leaving it out of a call changes the recorded text
    // and fails the comparison.
    static std::string labelOf(const std::optional<platform::UUID>& trackID) {
        return trackID ? trackID->toString() : "none";
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Url and status are set independently, which lets a test pair a failed lookup with a known
// address, or a completed one with none.
TrackWithContext withLastFMPage(TrackWithContext listen, std::optional<std::string> url,
                                ServiceEnrichmentStatus status = ServiceEnrichmentStatus::completed) {
    return withEnrichments(std::move(listen),
                           {sampleEnrichment(ChannelType::lastfm, std::move(url), std::nullopt, status)});
}

class LastFMChannelTest : public testing::Test {
protected:
    LastFMChannel channel(const ChannelTestEnvironment::Items& items,
                          const std::string& instanceID = "lastfm") {
        // The scope ends when this function returns, yet the channel goes on using the recording
        // client, because it takes its dependencies while it is being constructed.
        platform::DependencyScope scope(
            [&](platform::DependencyValues& values) { values.set<LastFMClientKey>(lastFM.client()); });
        return environment.channel<LastFMChannel>(instanceID, std::nullopt, items);
    }

    LastFMChannel signedIn() { return channel({{"sessionKey", sessionKey}}); }

    // Builds a new sample listen for each call. The comparisons rely on sampleListen() giving the
    // same ids every time.
    std::string listenID() const { return sampleListen().listen.id.toString(); }

    ChannelTestEnvironment environment;
    RecordingLastFM lastFM;
};

TEST_F(LastFMChannelTest, WritingScrobblesStoresThePublicationAndLooksTheTrackUp) {
    signedIn().write(sampleListen(), {});

    EXPECT_THAT(lastFM.calls(), ElementsAre("scrobble " + listenID() + " " + sessionKey));
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{sampleListen().listen.id, ChannelInstanceID{"lastfm"}}));
    EXPECT_THAT(environment.enrichmentRequests(),
                ElementsAre(std::pair{sampleListen().track.id, ChannelType::lastfm}));
    // The order matters: "Scrobbled" is logged before the publication is stored, and the second
    // line only once the lookup is about to start.
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Scrobbled",
                            sampleListenPrefix() + "Triggering post-scrobble enrichment for Last.fm"));
}

TEST_F(LastFMChannelTest, WritingWaitsForTheLookupWhichFollowsTheStoredPublication) {
    std::stop_source stopSource;
    std::vector<std::size_t> publicationsAtLookup;
    std::optional<std::stop_token> tokenAtLookup;
    // Starts from the test value and replaces just the waiting lookup, which notes what it sees at
    // the moment it is called.
    auto trigger = EnrichmentTriggerKey::testValue();
    trigger.enrichImmediatelyAndWait = [&](const platform::UUID&, ChannelType, std::stop_token stop) {
        publicationsAtLookup.push_back(environment.publications().size());
        tokenAtLookup = stop;
    };
    // Has to be open before signedIn() below, since the constructor takes the trigger in force at
    // that time and keeps it.
    platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<EnrichmentTriggerKey>(trigger); });

    signedIn().write(sampleListen(), stopSource.get_token());

    // One entry of 1 proves both points: the lookup ran once, and the publication was already
    // stored by then. A lookup before the store would have noted 0.
    EXPECT_THAT(publicationsAtLookup, ElementsAre(1u));
    ASSERT_TRUE(tokenAtLookup);
    // Stop tokens compare equal when they share a stop state, so this shows that the caller's own
    // token was handed on and not a fresh one.
    EXPECT_TRUE(*tokenAtLookup == stopSource.get_token()) << "stopping the publication stops the lookup";
}

// An empty page stands for a listen with no Last.fm enrichment at all, unlike a status whose
// enrichment merely has no url. lookedUp is the expectation for each single write.
struct EnrichmentCase {
    std::string name;
    std::optional<ServiceEnrichmentStatus> page;
    bool lookedUp;
};

TEST_F(LastFMChannelTest, TheTrackIsLookedUpAfterEachScrobbleWhileItsPageIsMissingOrFailed) {
    const std::vector<EnrichmentCase> cases{
        {"no enrichment", std::nullopt, true},
        {"failed before", ServiceEnrichmentStatus::failed, true},
        {"completed", ServiceEnrichmentStatus::completed, false},
        {"pending", ServiceEnrichmentStatus::pending, false},
        {"in progress", ServiceEnrichmentStatus::inProgress, false},
    };
    const auto publishing = signedIn();
    for (const auto& testCase : cases) {
        // The url is nullopt in every case, so the status alone makes the difference. "completed"
        // therefore expects no lookup even though no address is known.
        const auto listen =
            testCase.page ? withLastFMPage(sampleListen(), std::nullopt, *testCase.page) : sampleListen();
        // Requests pile up over the whole loop, so each case counts from where the one before it
        // ended.
        const auto before = environment.enrichmentRequests().size();

        // The same listen is written twice and its enrichment does not change in between, so each
        // write decides alike: two requests for "failed before", none for "pending".
        publishing.write(listen, {});
        publishing.write(listen, {});

        EXPECT_EQ(environment.enrichmentRequests().size() - before, testCase.lookedUp ? 2u : 0u)
            << testCase.name;
    }
    // Every write is stored whether or not a lookup follows, repeated ones included: five cases
    // with two writes each make 10.
    EXPECT_EQ(environment.publications().size(), 2 * cases.size());
}

TEST_F(LastFMChannelTest, WithoutSessionKeyWritingFailsAndTheOtherOperationsOnlyWarn) {
    // This keychain is there and holds a username, but only "sessionKey" counts as being signed
    // in. The longer instance id lets the log lines show which instance lacked the key.
    const auto anonymous = channel({{"username", "alice"}}, "lastfm:0A0B");
    const auto prefix = sampleListenPrefix();

    EXPECT_FALSE(anonymous.isConfigured());
    EXPECT_EQ(failureOf([&] { anonymous.write(sampleListen(), {}); })->errorCase(), Case::notAuthenticated);
    anonymous.updateNowPlaying(sampleListen(), {});
    anonymous.like(sampleListen(), {});
    anonymous.unlike(sampleListen(), {});

    EXPECT_THAT(lastFM.calls(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
    EXPECT_THAT(environment.logged(category, Level::info), IsEmpty());
    // The aborted write and the three skipped operations all arrive at error level, in the order
    // of the calls above, although the channel logs them through two different functions.
    EXPECT_THAT(
        environment.logged(category, Level::error),
        ElementsAre(prefix + "Auth: write aborted \u2014 sessionKey miss on instance lastfm:0A0B, throwing "
                             "notAuthenticated",
                    prefix + "Auth: updateNowPlaying skipped \u2014 sessionKey miss on instance lastfm:0A0B",
                    prefix + "Auth: like skipped \u2014 sessionKey miss on instance lastfm:0A0B",
                    prefix + "Auth: unlike skipped \u2014 sessionKey miss on instance lastfm:0A0B"));
}

TEST_F(LastFMChannelTest, AMissingOrUnreadableKeychainCountsAsNoSessionKey) {
    // Covers withoutKeychain, which is constructed directly and so does not get the recording
    // client from the fixture's helper.
    platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<LastFMClientKey>(lastFM.client()); });
    const LastFMChannel withoutKeychain(ChannelInstanceID{"lastfm"}, "Last.fm", {}, std::nullopt);
    const auto locked = signedIn();
    // Set after both channels are built. The key was readable when locked was created, so its
    // refusal shows that the key is read at each operation and not kept from construction.
    environment.keychain().setFailure(platform::KeychainErrorCode::interactionNotAllowed);

    for (const auto* channel : {&withoutKeychain, &locked}) {
        EXPECT_FALSE(channel->isConfigured());
        EXPECT_EQ(failureOf([&] { channel->write(sampleListen(), {}); })->errorCase(),
                  Case::notAuthenticated);
        channel->updateNowPlaying(sampleListen(), {});
        channel->like(sampleListen(), {});
    }
    EXPECT_THAT(lastFM.calls(), IsEmpty());
}

TEST_F(LastFMChannelTest, AnEmptySessionKeyIsUsedAsStored) {
    const auto channel = this->channel({{"sessionKey", ""}});
    EXPECT_TRUE(channel.isConfigured());
    channel.write(sampleListen(), {});
    EXPECT_THAT(lastFM.calls(), ElementsAre("scrobble " + listenID() + " "));
}

TEST_F(LastFMChannelTest, AFailedScrobbleIsPassedOnAndNothingFollows) {
    lastFM.failWith(std::make_exception_ptr(LastFMError(Case::rateLimitExceeded)));

    // The error has to come out of write unchanged, with its case intact, so that
    // isRateLimitRefusal can still recognise it.
    const auto error = failureOf([&] { signedIn().write(sampleListen(), {}); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::rateLimitExceeded);
    EXPECT_TRUE(isRateLimitRefusal(*error));
    // The scrobble is the first step after the key, so its failure leaves no publication, no
    // lookup and no "Scrobbled" line.
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
    EXPECT_THAT(environment.logged(category, Level::info), IsEmpty());
}

TEST_F(LastFMChannelTest, AFailedStoreSurfacesAfterTheScrobbleWentOut) {
    // Makes the step after the scrobble fail. The recorded call shows that the scrobble is not
    // taken back, and the lookup, which comes after the store, is not reached.
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_THROW(signedIn().write(sampleListen(), {}), std::runtime_error);
    EXPECT_THAT(lastFM.calls(), ElementsAre("scrobble " + listenID() + " " + sessionKey));
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
}

TEST_F(LastFMChannelTest, NowPlayingLikeAndUnlikeSendTheTrackAsRecognised) {
    const auto listen = withLastFMPage(sampleListen(), "https://www.last.fm/music/Massive+Attack/_/Teardrop");

    signedIn().updateNowPlaying(listen, {});
    signedIn().like(listen, {});
    signedIn().unlike(listen, {});

    // The common ending of both love calls: the session key, then the id of the listen. Artist and
    // title before it come from the track itself, although the listen also carries a Last.fm
    // enrichment.
    const auto sent = " | " + sessionKey + " | " + listenID();
    EXPECT_THAT(lastFM.calls(), ElementsAre("updateNowPlaying " + listenID() + " " + sessionKey,
                                            "loveTrack Massive Attack | Teardrop" + sent,
                                            "unloveTrack Massive Attack | Teardrop" + sent));
    EXPECT_THAT(environment.logged(category, Level::info),
                ElementsAre(sampleListenPrefix() + "Updated Now Playing", sampleListenPrefix() + "Loved",
                            sampleListenPrefix() + "Unloved"));
}

TEST_F(LastFMChannelTest, FailuresOfNowPlayingAndLovesReachTheCaller) {
    lastFM.failWith(std::make_exception_ptr(LastFMError(Case::invalidSessionKey)));
    const auto publishing = signedIn();
    // The three operations share one signature, so member pointers can run them through the same
    // checks. Each one gets past the key check and fails in the client.
    for (const auto& operation :
         {&LastFMChannel::updateNowPlaying, &LastFMChannel::like, &LastFMChannel::unlike}) {
        const auto error = failureOf([&] { (publishing.*operation)(sampleListen(), {}); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), Case::invalidSessionKey);
    }
    // All three calls were made, yet there is no info line, because the channel logs success only
    // after the client returns.
    EXPECT_EQ(lastFM.calls().size(), 3u);
    EXPECT_THAT(environment.logged(category, Level::info), IsEmpty());
}

TEST_F(LastFMChannelTest, ThePageActionsFollowTheStoredPageWhateverItsLookupStatus) {
    const auto actions = signedIn().trackActions();
    ASSERT_EQ(actions.size(), 3u);
    const auto& open = actions[0];
    const auto& copyLink = actions[1];
    const auto& scrobble = actions[2];
    EXPECT_EQ(open.id, "open");
    EXPECT_EQ(copyLink.id, "copyLink");
    EXPECT_EQ(scrobble.id, "scrobble");
    EXPECT_EQ(open.label(sampleListen()), "Show track on Last.fm");
    EXPECT_EQ(copyLink.label(sampleListen()), "Copy Last.fm track link");

    // Two ways of having no page: the first listen has no Last.fm enrichment, the second has a
    // completed one without a url. Neither offers a page action.
    EXPECT_FALSE(open.isAvailable(sampleListen()));
    EXPECT_FALSE(copyLink.isAvailable(withLastFMPage(sampleListen(), std::nullopt)));

    const std::string page = "https://fm.example.org/music/Massive+Attack/_/Teardrop";
    // A failed status together with an address. The page actions go by the address, whereas write
    // would still ask for a new lookup for this listen.
    const auto known = withLastFMPage(sampleListen(), page, ServiceEnrichmentStatus::failed);
    EXPECT_TRUE(open.isAvailable(known));
    EXPECT_TRUE(open.isEnabled(known));
    EXPECT_TRUE(copyLink.isAvailable(known));
    EXPECT_TRUE(copyLink.isEnabled(known));
    open.perform(known, {});
    // The first sub-action copies the bare address, the second a Markdown link with "artist -
    // title" as its text, as the pasteboard check below spells out.
    copyLink.subActions.at(0).perform(known, {});
    copyLink.subActions.at(1).perform(known, {});

    EXPECT_THAT(environment.openedURLs(), ElementsAre(page));
    EXPECT_THAT(environment.pasteboardTexts(),
                ElementsAre(page, "[Massive Attack - Teardrop](" + page + ")"));
}

TEST_F(LastFMChannelTest, TheManualScrobbleWritesThroughThisInstance) {
    // The channel is a temporary that is gone after this statement, so the actions must not depend
    // on it staying alive when they are performed later.
    const auto actions = channel({{"sessionKey", sessionKey}}, "lastfm:0A0B").trackActions();
    const auto& scrobble = actions.at(2);
    auto listen = sampleListen();
    // The listen already counts as published, but by "lastfm" and not by "lastfm:0A0B", the
    // instance whose action is tested.
    listen.publications = {{.listenID = listen.listen.id, .channelID = ChannelInstanceID{"lastfm"}}};

    // The action becomes available exactly 300 seconds after recognition: at 299 it is not offered
    // yet, at 300 it is.
    environment.client().setNow(listen.listen.recognizedAt + std::chrono::seconds(299));
    EXPECT_FALSE(scrobble.isAvailable(listen));
    environment.client().setNow(listen.listen.recognizedAt + std::chrono::seconds(300));
    EXPECT_TRUE(scrobble.isAvailable(listen)) << "another instance's publication does not count";

    scrobble.perform(listen, {});

    EXPECT_THAT(lastFM.calls(), ElementsAre("scrobble " + listenID() + " " + sessionKey));
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{listen.listen.id, ChannelInstanceID{"lastfm:0A0B"}}));
}

TEST_F(LastFMChannelTest, AnswersForTheTypeAndTheInstance) {
    EXPECT_EQ(LastFMChannel::defaultDisplayName(), "Last.fm");
    EXPECT_FALSE(LastFMChannel::isTypeConfigured());
    // A key under "lastfm:0A0B" leaves the type unconfigured; the answer turns true only once the
    // keychain of "lastfm" has the item.
    environment.instanceKeychain("lastfm:0A0B", {{"sessionKey", sessionKey}});
    EXPECT_FALSE(LastFMChannel::isTypeConfigured()) << "only the first instance counts";
    environment.instanceKeychain("lastfm", {{"sessionKey", ""}});
    EXPECT_TRUE(LastFMChannel::isTypeConfigured());
    // An unreadable keychain counts as not configured, and the failure is lifted again before the
    // remaining checks.
    environment.keychain().setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    EXPECT_FALSE(LastFMChannel::isTypeConfigured());
    environment.keychain().setFailure(std::nullopt);

    EXPECT_EQ(signedIn().channelType(), ChannelType::lastfm);
    EXPECT_EQ(signedIn().publishBatchLimit(), std::nullopt);
    // Deleting is accepted without an error but sends nothing, so the recorded calls stay empty.
    signedIn().deleteListen(sampleListen(), {});
    EXPECT_THAT(lastFM.calls(), IsEmpty());
}

// The channel over the real client and a Last.fm stand-in on the loopback interface.
class LastFMChannelOverHttpTest : public testing::Test {
protected:
    // Wires the real API to the local server's origin. The key is a parameter, so a test can sign
    // in with one the server does not accept.
    LastFMChannel channel(const std::string& key) {
        platform::DependencyScope scope([&](platform::DependencyValues& values) {
            values.set<LastFMClientKey>(
                LastFMClient::forwardingTo(std::make_shared<LastFMAPI>(apiKey, apiSecret, server.origin())));
        });
        return environment.channel<LastFMChannel>("lastfm", std::nullopt, {{"sessionKey", key}});
    }

    static inline const std::string apiKey = "0123456789abcdef0123456789abcdef";
    static inline const std::string apiSecret = "the-shared-secret";
    static inline const std::string serverSessionKey{LastFMTestServer::defaultSessionKey};

    ChannelTestEnvironment environment;
    // The server gets the same API key and secret as the client in channel().
    LastFMTestServer server{apiKey, apiSecret};
};

TEST_F(LastFMChannelOverHttpTest, ScrobblesNowPlayingAndLovesReachTheService) {
    const auto publishing = channel(serverSessionKey);
    auto listen = sampleListen();
    // Set so that the optional album has a value to look for in the scrobble's parameters.
    listen.track.albumTitle = "Mezzanine";

    publishing.updateNowPlaying(listen, {});
    publishing.write(listen, {});
    publishing.like(listen, {});
    publishing.unlike(listen, {});

    const auto scrobbles = server.calls("track.scrobble");
    ASSERT_EQ(scrobbles.size(), 1u);
    EXPECT_EQ(scrobbles[0].httpMethod, "POST");
    // track.scrobble can carry several listens in one request, so its parameters are indexed; a
    // single listen sits at [0]. The calls checked in the loop below take one track and use the
    // plain name.
    EXPECT_EQ(scrobbles[0].parameters.at("artist[0]"), "Massive Attack");
    EXPECT_EQ(scrobbles[0].parameters.at("track[0]"), "Teardrop");
    EXPECT_EQ(scrobbles[0].parameters.at("album[0]"), "Mezzanine");
    EXPECT_EQ(scrobbles[0].parameters.at("timestamp[0]"), "1700000000");
    EXPECT_EQ(scrobbles[0].parameters.at("sk"), serverSessionKey);
    for (const auto* method : {"track.updateNowPlaying", "track.love", "track.unlove"}) {
        ASSERT_EQ(server.calls(method).size(), 1u) << method;
        EXPECT_EQ(server.calls(method)[0].parameters.at("track"), "Teardrop") << method;
    }
    // Four operations ran, but only write stores a publication and asks for a lookup, so there is
    // one of each.
    EXPECT_THAT(environment.publications(),
                ElementsAre(Publication{listen.listen.id, ChannelInstanceID{"lastfm"}}));
    EXPECT_THAT(environment.enrichmentRequests(),
                ElementsAre(std::pair{listen.track.id, ChannelType::lastfm}));
}

TEST_F(LastFMChannelOverHttpTest, ARefusedSessionOrARateLimitStoresNothing) {
    // The server knows a different session key, so it refuses this one, and the refusal must reach
    // the caller as invalidSessionKey.
    const auto error = failureOf([&] { channel("revoked-session-key").write(sampleListen(), {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::invalidSessionKey);

    // Five queued refusals answer up to five attempts at the same call with HTTP 429, Too Many
    // Requests, which must surface as a rate limit refusal.
    server.queueAnswers("track.scrobble", {{429}, {429}, {429}, {429}, {429}});
    const auto limited = failureOf([&] { channel(serverSessionKey).write(sampleListen(), {}); });
    ASSERT_TRUE(limited);
    EXPECT_TRUE(isRateLimitRefusal(*limited));

    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.enrichmentRequests(), IsEmpty());
}

} // namespace
} // namespace orvell
