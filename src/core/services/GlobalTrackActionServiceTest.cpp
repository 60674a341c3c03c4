/*
 * Tests what a like, an unlike and a forget do to the database, the channels, the Shortcuts
 * triggers, the event bus, the log and the error handler. A test that needs channels stores their
 * instances first and then calls service(), which loads them into the registry and builds the
 * service on first use. Fake channels record their calls in one shared script, the triggers append
 * to a list of strings, and two event names are observed into another list. The tests read these
 * records right after an action returns, so they count on the channel calls being finished by
 * then.
 */
#include "core/services/GlobalTrackActionService.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/database/TrackSentiment.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Call = FakeChannelScript::Call;

// The order of the fields matters. Initialisers run from top to bottom, so script and instances
// must exist before registry uses them. Destruction runs the other way, so service_ goes before
// the registry, the error handler and the list that its triggers write to.
class GlobalTrackActionServiceTest : public PersistenceTest {
protected:
    GlobalTrackActionServiceTest() {
        track = addTrack(1, "Teardrop");
        listen = addListen(2, track, now);
    }

    // Puts an instance row in the database, with its identifier doubling as the display name, and
    // by default a credential in the keychain of that identifier. With configured false the
    // credential is left out, which gives a test a channel that is enabled but not configured.
    void store(const std::string& instanceID, ChannelType type, int sortOrder, bool isEnabled,
               bool configured = true) {
        instances.insert(ChannelInstance{.instanceID = ChannelInstanceID{instanceID},
                                         .channelType = type,
                                         .displayName = instanceID,
                                         .isEnabled = isEnabled,
                                         .sortOrder = sortOrder,
                                         .createdAt = now});
        if (configured)
            ChannelKeychain(ChannelInstanceID{instanceID}).set("secret", fakeChannelCredentialKey);
    }

    // The first call loads the instances and builds the service; later calls return the same
    // object and load nothing. An instance stored after the first call is therefore not picked up
    // here, so store() belongs before it.
    GlobalTrackActionService& service() {
        if (!service_) {
            registry.loadInstances();
            service_ = std::make_unique<GlobalTrackActionService>(
                database.queue(), registry,
                ShortcutsTriggers{
                    .trackLiked =
                        [this](const TrackWithContext& t) { workflows.push_back("liked " + t.track.title); },
                    .trackUnliked =
                        [this](const TrackWithContext& t) {
                            workflows.push_back("unliked " + t.track.title);
                        },
                    .trackForgotten =
                        [this](const TrackWithContext& t) {
                            workflows.push_back("forgotten " + t.track.title);
                        },
                },
                errorHandler);
        }
        return *service_;
    }

    TrackWithContext context(const ListenEvent& of) const { return {.track = track, .listen = of}; }

    // The events the operations posted, once the main queue has run.
    std::vector<std::string> postedEvents() {
        // Events waiting on the main queue have not reached the bus until it is drained. The cast
        // relies on the shared queue being the manual one while these tests run.
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
        // The observer runs on whichever thread posts the event, so the list is read under the
        // same lock and handed out as a copy.
        std::lock_guard lock(eventsMutex_);
        return events_;
    }

    // Despite the name, this picks the lines logged at error level in the service's own category.
    // An empty result says nothing about other levels or categories.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        for (const auto& line : systemLog.entries()) {
            if (line.category == GlobalTrackActionService::category &&
                line.level == platform::SystemLogLevel::error) {
                lines.push_back(line.message);
            }
        }
        return lines;
    }

    // Makes SQLite itself refuse the deletion: the trigger raises ABORT before a row goes, so the
    // statement fails and the row stays. A DELETE that matches no row does not fire it and still
    // succeeds. The table's name is pasted into the SQL and into the trigger's name, so it must be
    // a plain name, and a second call for the same table would fail because the trigger already
    // exists.
    void failDeletesOf(const std::string& table) {
        database.queue().write([&](platform::Database& db) {
            db.execute("CREATE TRIGGER refuse_" + table + " BEFORE DELETE ON " + table +
                       " BEGIN SELECT RAISE(ABORT, 'deletion refused'); END");
        });
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<FakeChannelScript> script = std::make_shared<FakeChannelScript>();
    ChannelInstancePersistence instances = ChannelInstancePersistence::live(database.queue());
    // The four channel types share one script, so script->calls() mixes their calls, and the
    // instance identifier in a call tells them apart.
    ChannelRegistry registry = ChannelRegistry::makeLive(
        instances, ChannelPublicationPersistence::live(database.queue()),
        OutboxPersistence::live(database.queue()),
        [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
        ChannelFactory({fakeChannelRegistration<ChannelType::lastfm>(script),
                        fakeChannelRegistration<ChannelType::lbCompatible>(script),
                        fakeChannelRegistration<ChannelType::files>(script),
                        fakeChannelRegistration<ChannelType::rocksky>(script)}));
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    platform::ScopedCapturingSystemLog systemLog;
    std::vector<std::string> workflows;
    Track track;
    ListenEvent listen;

private:
    std::mutex eventsMutex_;
    std::vector<std::string> events_;
    // The observers are registered while the fixture is being built, before a test body can act.
    // Their callback writes to events_ under eventsMutex_, so both must stay declared above this
    // field. Events under other names are not recorded, so the expectations on postedEvents()
    // speak of these two names alone.
    std::vector<platform::EventObservation> observations_ = [this] {
        std::vector<platform::EventObservation> observations;
        for (const auto& name : {AppEvents::trackSentimentChanged(), AppEvents::trackDeleted()}) {
            observations.push_back(platform::EventBus::shared().observe(
                name, platform::Delivery::postingThread, [this](const platform::Event& event) {
                    std::lock_guard lock(eventsMutex_);
                    events_.push_back(event.name);
                }));
        }
        return observations;
    }();
    std::unique_ptr<GlobalTrackActionService> service_;
};

// Five instances of four types lead to two calls. lastfm is enabled and configured. lbCompatible
// has a disabled first instance and an enabled second one, and the call goes to the first. files
// has just a disabled instance and rocksky has no credential, so neither is told.
TEST_F(GlobalTrackActionServiceTest, LikeStoresTheLikeTellsEachEnabledConfiguredTypeOnceAndPostsTheEvent) {
    store("lastfm", ChannelType::lastfm, 0, true);
    // The type's first instance gets the action, even disabled, and the second never.
    store("lbCompatible", ChannelType::lbCompatible, 1, false);
    store("lbCompatible:0A1B", ChannelType::lbCompatible, 2, true);
    store("files", ChannelType::files, 3, false);
    store("rocksky", ChannelType::rocksky, 4, true, false);

    service().likeTrack(context(listen));

    EXPECT_THAT(
        database.fetchAll<TrackSentiment>(),
        ElementsAre(TrackSentiment{.trackID = track.id, .sentiment = SentimentValue::liked, .setAt = now}));
    auto calls = script->calls();
    // The order in which the channels are told is left open, so the calls are sorted by instance
    // identifier before they are compared; lastfm sorts before lbCompatible.
    std::sort(calls.begin(), calls.end(),
              [](const Call& a, const Call& b) { return a.instanceID.rawValue < b.instanceID.rawValue; });
    EXPECT_THAT(calls, ElementsAre(Call{"like", ChannelInstanceID{"lastfm"}, listen.id},
                                   Call{"like", ChannelInstanceID{"lbCompatible"}, listen.id}));
    EXPECT_THAT(workflows, ElementsAre("liked Teardrop"));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackSentimentChanged()));
}

// A single row with the time five minutes later shows that the second like changes the stored one
// instead of adding another, while the channel and the event bus hear of both.
TEST_F(GlobalTrackActionServiceTest, LikingAgainMovesTheTimeAndTellsTheChannelsAgain) {
    store("lastfm", ChannelType::lastfm, 0, true);
    service().likeTrack(context(listen));
    now += std::chrono::minutes(5);
    // This second service works on the registry that service() has already loaded. Its triggers
    // are empty, so the like must also get through with no workflow to run.
    GlobalTrackActionService later(database.queue(), registry, {}, errorHandler);

    later.likeTrack(context(listen));

    EXPECT_THAT(
        database.fetchAll<TrackSentiment>(),
        ElementsAre(TrackSentiment{.trackID = track.id, .sentiment = SentimentValue::liked, .setAt = now}));
    EXPECT_EQ(script->calls().size(), 2u);
    EXPECT_EQ(postedEvents().size(), 2u);
}

// There is no row to remove, yet the channel, the trigger and the event are expected all the same:
// what the database held does not decide whether the others are told.
TEST_F(GlobalTrackActionServiceTest, UnlikingATrackWithoutALikeStillTellsEveryone) {
    store("lastfm", ChannelType::lastfm, 0, true);

    service().unlikeTrack(context(listen));

    EXPECT_THAT(database.fetchAll<TrackSentiment>(), IsEmpty());
    EXPECT_THAT(script->calls(), ElementsAre(Call{"unlike", ChannelInstanceID{"lastfm"}, listen.id}));
    EXPECT_THAT(workflows, ElementsAre("unliked Teardrop"));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackSentimentChanged()));
}

TEST_F(GlobalTrackActionServiceTest, ForgettingTheOnlyListenRemovesTheTrackAndItsLike) {
    store("lastfm", ChannelType::lastfm, 0, true);
    // The like puts a sentiment row in place, so that the test can see it go together with the
    // track.
    service().likeTrack(context(listen));

    service().forgetTrack(context(listen));

    EXPECT_THAT(database.fetchAll<ListenEvent>(), IsEmpty());
    EXPECT_THAT(database.fetchAll<Track>(), IsEmpty());
    EXPECT_THAT(database.fetchAll<TrackSentiment>(), IsEmpty());
    // The script still holds the call of the earlier like, so the deletion is looked for at the
    // end of the list.
    EXPECT_EQ(script->calls().back(), (Call{"deleteListen", ChannelInstanceID{"lastfm"}, listen.id}));
    EXPECT_THAT(workflows, ElementsAre("liked Teardrop", "forgotten Teardrop"));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackSentimentChanged(), AppEvents::trackDeleted()));
}

// The other listen, an hour older, still refers to the track, so the track must outlive the
// forgotten one. The trackDeleted event is expected even so: it does not mean that the track's row
// is gone.
TEST_F(GlobalTrackActionServiceTest, ForgettingOneOfSeveralListensKeepsTheTrack) {
    const auto other = addListen(3, track, now - std::chrono::hours(1));

    service().forgetTrack(context(listen));

    EXPECT_THAT(database.fetchAll<ListenEvent>(), ElementsAre(other));
    EXPECT_THAT(database.fetchAll<Track>(), ElementsAre(track));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackDeleted()));
}

// Both channels throw, yet two calls are recorded, so one failure does not keep the other channel
// from being tried. The stored like, the workflow and the event are unaffected, and the failures
// reach the log but not the error handler.
TEST_F(GlobalTrackActionServiceTest, FailingChannelsAreOnlyLogged) {
    store("lastfm", ChannelType::lastfm, 0, true);
    store("rocksky", ChannelType::rocksky, 1, true);
    script->setFailure("like", std::make_exception_ptr(std::runtime_error("Service down")));

    service().likeTrack(context(listen));

    EXPECT_EQ(database.fetchAll<TrackSentiment>().size(), 1u);
    EXPECT_EQ(script->calls().size(), 2u);
    EXPECT_THAT(workflows, ElementsAre("liked Teardrop"));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackSentimentChanged()));
    auto lines = warnings();
    std::sort(lines.begin(), lines.end());
    // The instance was stored with the display name lastfm but the line says Last.fm, so the name
    // in the log does not come from the stored row.
    EXPECT_THAT(lines, ElementsAre("Channel Last.fm action failed: Service down",
                                   "Channel Rocksky action failed: Service down"));
    EXPECT_THAT(errorHandler->reports(), IsEmpty());
}

// Two operations fail in turn at their database change, and the empty lists afterwards cover both:
// no channel call, workflow or event follows. The reports are expected in the order of the
// operations, the like's under the track's identifier and the forget's under the listen's.
TEST_F(GlobalTrackActionServiceTest, AFailedDatabaseChangeStopsTheOperation) {
    store("lastfm", ChannelType::lastfm, 0, true);
    const Track unknown{.id = recordID(9), .title = "Gone", .artist = "Nobody"};

    // The like of a track that is not stored breaks its foreign key.
    service().likeTrack({.track = unknown, .listen = listen});
    failDeletesOf("listens");
    service().forgetTrack(context(listen));

    EXPECT_THAT(script->calls(), IsEmpty());
    EXPECT_THAT(workflows, IsEmpty());
    EXPECT_THAT(postedEvents(), IsEmpty());
    EXPECT_THAT(database.fetchAll<ListenEvent>(), ElementsAre(listen));
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].metadata,
              (plintha::ErrorMetadata{{"trackID", unknown.id.toString()}, {"operation", "likeTrack"}}));
    EXPECT_EQ(reports[1].metadata, (plintha::ErrorMetadata{{"listenID", listen.id.toString()},
                                                           {"operation", "forgetTrack.delete"}}));
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[" + unknown.id.toString() + "] Failed to save sentiment: "))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[" + listen.id.toString() + "] Failed to delete listen: ")) << lines[1];
}

// The listen goes and the track stays, so the listen's deletion must already be kept when the
// clean-up fails; were both one transaction, undoing it would bring the listen back. After that
// the forget runs to its end, leaving one report and one log line.
TEST_F(GlobalTrackActionServiceTest, AFailedOrphanCleanUpIsAWarningAndTheOperationGoesOn) {
    store("lastfm", ChannelType::lastfm, 0, true);
    failDeletesOf("tracks");

    service().forgetTrack(context(listen));

    EXPECT_THAT(database.fetchAll<ListenEvent>(), IsEmpty());
    EXPECT_THAT(database.fetchAll<Track>(), ElementsAre(track));
    EXPECT_THAT(script->calls(), ElementsAre(Call{"deleteListen", ChannelInstanceID{"lastfm"}, listen.id}));
    EXPECT_THAT(workflows, ElementsAre("forgotten Teardrop"));
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackDeleted()));
    ASSERT_EQ(errorHandler->reports().size(), 1u);
    EXPECT_EQ(errorHandler->reports()[0].metadata,
              (plintha::ErrorMetadata{{"listenID", listen.id.toString()}, {"trackID", track.id.toString()}}));
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[" + listen.id.toString() + "] Failed to clean up orphaned data: "));
}

// No instance is stored here, just the setting. The credential is there so that a missing one
// cannot explain the skipped call, and the assertion proves that the registry takes the type for
// enabled. What is lacking is a channel to call, and that leaves no line in the log.
TEST_F(GlobalTrackActionServiceTest, ATypeEnabledOnlyByTheLegacySettingHasNoChannelAndIsSkippedQuietly) {
    defaults->set("enabledChannels", std::vector<std::string>{"lastfm"});
    ChannelKeychain(ChannelInstanceID{"lastfm"}).set("secret", fakeChannelCredentialKey);
    ASSERT_TRUE(registry.isEnabled(ChannelType::lastfm));

    service().likeTrack(context(listen));

    EXPECT_THAT(script->calls(), IsEmpty());
    EXPECT_THAT(warnings(), IsEmpty());
    EXPECT_THAT(postedEvents(), ElementsAre(AppEvents::trackSentimentChanged()));
}

} // namespace
} // namespace orvell::testing
