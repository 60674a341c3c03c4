/*
 * Runs MenuBarFeature inside a TestStore and checks the actions that follow, the state they leave
 * and the client calls they cause. The fixture fills a test database with twelve listens and swaps
 * the service clients for closures that write to one shared call log. The like, unlike and forget
 * closures also change the database, so a reload can be compared with what is really stored.
 * Trigger tests start the triggers, wait until the timer sleeps on the test clock, then post
 * events or advance time, and stop the triggers at the end. Two load tests do without the fixture
 * and stub the persistence client alone.
 */
#include "core/features/menubar/MenuBarFeature.h"

#include "core/database/TrackSentiment.h"
#include "core/events/AppEvents.h"
#include "core/features/menubar/testing/CallRecorder.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = MenuBarFeature;
using State = Feature::State;
using namespace std::chrono_literals;

class MenuBarFeatureTest : public testing::PersistenceTest {
protected:
    MenuBarFeatureTest() {
        // Listens lie one second apart and a higher number is newer: Song 1 is 99 seconds before
        // now, Song 12 is 88 seconds before. Twelve is two more than a load returns, so the limit
        // shows in the results.
        for (std::uint8_t number = 1; number <= 12; ++number)
            listens.push_back(addListen(number, addTrack(number, "Song " + std::to_string(number)),
                                        testing::date(nowMilliseconds - 1000 * (100 - number))));
    }

    // The listens as the history reads them now, newest first.
    std::vector<TrackWithContext> recentListens(std::int64_t limit = Feature::recentTracksLimit) {
        // Reads the database at the moment of the call. Expectations that call this inside a
        // receive closure therefore compare with what is stored by then, not with an earlier copy.
        return RecognitionPersistence::live(database.queue()).fetchRecentListensWithContext(limit);
    }

    // front() needs a non-empty list, which the twelve listens from the constructor guarantee as
    // long as a test has not deleted them all.
    TrackWithContext firstListen() { return recentListens().front(); }

    void postEvent(const std::string& name) { platform::EventBus::shared().post(name); }

    // Casting to a reference throws std::bad_cast when the shared queue is not the manual one, so
    // a wrong setup fails loudly instead of giving a meaningless count.
    std::size_t pendingMainQueueJobs() {
        return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).pendingCount();
    }

    std::vector<ListenEvent> listens;
    testing::CallRecorder log;
    // Shared with the dependency values below, so advancing it here moves the time the feature's
    // timer waits on.
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::shared_ptr<platform::SharedValues> sharedValues = std::make_shared<platform::SharedValues>();
    // Must stay the last member. Its closures use log, clock and sharedValues, and members are
    // built in declaration order and destroyed in reverse, so those exist before this scope begins
    // and outlive it.
    platform::DependencyScope clients{[this](platform::DependencyValues& values) {
        values.set<platform::SharedValuesKey>(sharedValues);
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
        values.set<platform::ClockKey>(clock);
        // The three closures that tests use make the real database change, because the reload that
        // follows reads the database and not the log.
        values.set<TrackActionClientKey>(TrackActionClient{
            .likeTrack =
                [this](const TrackWithContext& track) {
                    log.record("like " + track.track.title);
                    // This row is what a later read is expected to report as liked; the unlike
                    // closure below removes it again by track id.
                    database.insert(TrackSentiment{.trackID = track.track.id, .setAt = now});
                },
            .unlikeTrack =
                [this](const TrackWithContext& track) {
                    log.record("unlike " + track.track.title);
                    database.queue().write([&](platform::Database& db) {
                        db.execute("DELETE FROM track_sentiments WHERE track_id = ?", track.track.id);
                    });
                },
            .forgetTrack =
                [this](const TrackWithContext& track) {
                    log.record("forget " + track.track.title);
                    database.queue().write([&](platform::Database& db) {
                        // Deletes by listen id, not track id, so just this one listen leaves the
                        // history.
                        db.execute("DELETE FROM listens WHERE id = ?", track.listen.id);
                    });
                },
            .forgetListen = [](const platform::UUID&) { throw std::logic_error("not used"); },
        });
        // Starts from the test value and replaces just the three calls that the menu commands
        // reach; the other members keep what testValue() gave them.
        auto recognition = MusicRecognitionServiceClientKey::testValue();
        recognition.start = [this] { log.record("start"); };
        recognition.stop = [this] { log.record("stop"); };
        recognition.recognizeNow = [this] { log.record("recognizeNow"); };
        values.set<MusicRecognitionServiceClientKey>(recognition);
        values.set<ChannelsWindowOpenerClientKey>(ChannelsWindowOpenerClient{
            .show =
                [this] {
                    // Reads the selected channel when the window is asked to open. The logged line
                    // thus proves whether the selection was stored before the call, and says
                    // "none" when nothing was.
                    log.record("show channels, selected " +
                               sharedValues->stringValue(Feature::selectedChannelKey).value_or("none"));
                },
            .showSettings = [this] { log.record("show settings"); },
        });
        values.set<HistoryWindowOpenerClientKey>(
            HistoryWindowOpenerClient{.show = [this] { log.record("show history"); }});
        auto tollvane = TollvaneControllerClientKey::testValue();
        tollvane.checkForUpdates = [this] { log.record("check for updates"); };
        values.set<TollvaneControllerClientKey>(tollvane);
        values.set<EnrichmentServiceClientKey>(EnrichmentServiceClient{
            .enrichImmediately =
                [this](const platform::UUID& trackID, ChannelType type) {
                    log.record("enrich " + trackID.toString() + " on " + std::string(rawValue(type)));
                },
        });
    }};
};

// Of the twelve listens, Songs 12 down to 3 are loaded, and Songs 2 and 1 fall outside the limit.
TEST_F(MenuBarFeatureTest, LoadingFetchesTheTenNewestListensNewestFirst) {
    platform::TestStore<Feature> store(State{});

    store.send(Feature::LoadRecentTracks{});
    store.receive(Feature::RecentTracksLoaded{recentListens()},
                  [&](State& state) { state.recentTracks = recentListens(); });

    // The expectation above uses the same query as the feature, so a wrong order or limit there
    // would match itself. These fixed values check the result independently.
    ASSERT_EQ(store.state().recentTracks.size(), 10u);
    EXPECT_EQ(store.state().recentTracks.front().track.title, "Song 12");
    EXPECT_EQ(store.state().recentTracks.back().track.title, "Song 3");
}

TEST(MenuBarFeatureLoadTest, AnEmptyHistoryGivesAnEmptyListAndTheLimitIsTen) {
    std::vector<std::int64_t> limits;
    platform::DependencyScope scope([&](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchRecentListensWithContext = [&](std::int64_t limit) {
            limits.push_back(limit);
            return std::vector<TrackWithContext>{};
        };
        values.set<RecognitionPersistenceKey>(persistence);
    });
    // The state starts with an old entry, so the test also shows that an empty result replaces the
    // list instead of leaving it.
    platform::TestStore<Feature> store(State{.recentTracks = {TrackWithContext{.track = {.title = "Old"}}}});

    store.send(Feature::LoadRecentTracks{});
    store.receive(Feature::RecentTracksLoaded{}, [](State& state) { state.recentTracks.clear(); });

    // A single element proves two things: the limit asked for was ten, and the database was read
    // once.
    EXPECT_EQ(limits, (std::vector<std::int64_t>{10}));
}

TEST(MenuBarFeatureLoadTest, AFailedLoadKeepsTheListItHad) {
    platform::DependencyScope scope([](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchRecentListensWithContext = [](std::int64_t) -> std::vector<TrackWithContext> {
            throw std::runtime_error("database is locked");
        };
        values.set<RecognitionPersistenceKey>(persistence);
    });
    const State loaded{.recentTracks = {TrackWithContext{.track = {.title = "Kept"}}}};
    platform::TestStore<Feature> store(loaded);

    // The error produces no further action, so nothing is received before finish() and the state
    // is compared as a whole.
    store.send(Feature::LoadRecentTracks{});
    store.finish();

    EXPECT_EQ(store.state(), loaded);
}

TEST_F(MenuBarFeatureTest, RefreshChangesNothingAndLoadsOnce) {
    platform::TestStore<Feature> store(State{});

    store.send(Feature::Refresh{});
    // No closure is given for the two steps before the loaded list, since they leave the state as
    // it was; RecentTracksLoaded alone changes it.
    store.receive(Feature::LoadRecentTracks{});
    store.receive(Feature::RecentTracksLoaded{recentListens()},
                  [&](State& state) { state.recentTracks = recentListens(); });
}

TEST_F(MenuBarFeatureTest, ACompletedActionRefreshesOnce) {
    platform::TestStore<Feature> store(State{});

    store.send(Feature::ActionCompleted{});
    store.receive(Feature::Refresh{});
    store.receive(Feature::LoadRecentTracks{});
    // Names the action's type without its payload. The payload is still checked, through the list
    // it must leave in the state.
    store.receive<Feature::RecentTracksLoaded>([&](State& state) { state.recentTracks = recentListens(); });
}

// Each track action reloads once, after the client call has returned, so the reload shows what
// the action stored.
TEST_F(MenuBarFeatureTest, LikeUnlikeAndForgetEachEndInOneReloadThatShowsTheirChange) {
    const auto song12 = firstListen();
    // The like is stored before likedSong11 is read, so that copy already carries the sentiment
    // that the unlike case starts from.
    database.insert(TrackSentiment{.trackID = recentListens()[1].track.id, .setAt = now});
    const auto likedSong11 = recentListens()[1];

    struct Case {
        Feature::Action action;
        std::string call;
        std::function<void(const std::vector<TrackWithContext>&)> check;
    };
    // The order matters, as all cases share one database and one store. Forgetting Song 12 comes
    // last because it shifts the list: the like case looks for Song 12 at the front and the unlike
    // case for Song 11 at index 1.
    const std::vector<Case> cases{
        {Feature::LikeTrack{song12}, "like Song 12",
         [](const auto& tracks) { EXPECT_TRUE(tracks.front().isLiked()); }},
        {Feature::UnlikeTrack{likedSong11}, "unlike Song 11",
         [](const auto& tracks) { EXPECT_FALSE(tracks[1].isLiked()); }},
        {Feature::ForgetTrack{song12}, "forget Song 12",
         [](const auto& tracks) { EXPECT_EQ(tracks.front().track.title, "Song 11"); }},
    };
    platform::TestStore<Feature> store(State{});
    for (const auto& step : cases) {
        SCOPED_TRACE(step.call);
        store.send(step.action);
        store.receive(Feature::ActionCompleted{});
        store.receive(Feature::Refresh{});
        store.receive(Feature::LoadRecentTracks{});
        store.receive<Feature::RecentTracksLoaded>(
            [&](State& state) { state.recentTracks = recentListens(); });
        step.check(store.state().recentTracks);
        EXPECT_EQ(log.calls().back(), step.call);
    }
    // Three cases and three log entries: no action called its client twice.
    EXPECT_EQ(log.calls().size(), 3u);
}

TEST_F(MenuBarFeatureTest, EachOfTheSixEventsReloadsTheList) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::StartRefreshTriggers{});
    // Returns once the refresh timer is asleep on the test clock, so the triggers are running
    // before the first event is posted.
    clock->waitForSleepers(1);

    for (const auto& name :
         {AppEvents::trackRecognized(), AppEvents::trackPublished(), AppEvents::channelPublicationStored(),
          AppEvents::trackEnriched(), AppEvents::trackSentimentChanged(), AppEvents::trackDeleted()}) {
        SCOPED_TRACE(name);
        postEvent(name);
        store.receive(Feature::Refresh{});
        store.receive(Feature::LoadRecentTracks{});
        // The first event fills the empty state; the later ones load the same ten listens again.
        store.receive<Feature::RecentTracksLoaded>(
            [&](State& state) { state.recentTracks = recentListens(); });
    }

    store.send(Feature::StopRefreshTriggers{});
}

TEST_F(MenuBarFeatureTest, OtherEventsDoNotReload) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::StartRefreshTriggers{});
    clock->waitForSleepers(1);

    // Observers are called on the posting thread, so a refresh would be queued by now.
    postEvent(AppEvents::channelPublishFailed());
    postEvent(AppEvents::channelConfigurationChanged());
    // A reload would sit in the manual queue until it is received, so a count of zero means that
    // neither event asked for one.
    EXPECT_EQ(pendingMainQueueJobs(), 0u);

    store.send(Feature::StopRefreshTriggers{});
}

TEST_F(MenuBarFeatureTest, TheTimerReloadsEveryTwentySeconds) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::StartRefreshTriggers{});
    clock->waitForSleepers(1);

    // One second short of the interval: the timer must still be asleep and nothing may be queued.
    clock->advance(19s);
    clock->waitForSleepers(1);
    EXPECT_EQ(pendingMainQueueJobs(), 0u);

    for (int tick = 0; tick < 2; ++tick) {
        // The first step adds the missing second, 19 + 1 = 20, and the next one a full interval,
        // up to 40 seconds.
        clock->advance(tick == 0 ? 1s : 20s);
        store.receive(Feature::Refresh{});
        store.receive(Feature::LoadRecentTracks{});
        if (tick == 0) {
            store.receive<Feature::RecentTracksLoaded>(
                [&](State& state) { state.recentTracks = recentListens(); });
        } else {
            // The second tick brings the list the state already holds, so no change is expected.
            store.receive<Feature::RecentTracksLoaded>();
        }
        // The timer has to be asleep again before the clock moves. Advancing earlier would pass
        // the time before the new sleep is registered, and the next tick would not come.
        clock->waitForSleepers(1);
    }

    store.send(Feature::StopRefreshTriggers{});
}

TEST_F(MenuBarFeatureTest, AfterStoppingNeitherEventsNorTicksReload) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::StartRefreshTriggers{});
    clock->waitForSleepers(1);
    store.send(Feature::StopRefreshTriggers{});

    postEvent(AppEvents::trackRecognized());
    // Sixty seconds would be three ticks if the timer still ran.
    clock->advance(60s);

    EXPECT_EQ(pendingMainQueueJobs(), 0u);
    // With no sleeper left, the timer itself has ended; its ticks are not merely ignored.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

// Deliveries are not coalesced: an event arriving with a tick reloads twice.
TEST_F(MenuBarFeatureTest, AnEventAndATickTogetherReloadTwice) {
    platform::TestStore<Feature> store(State{});
    store.send(Feature::StartRefreshTriggers{});
    clock->waitForSleepers(1);

    postEvent(AppEvents::trackEnriched());
    clock->advance(20s);
    // Once the timer sleeps again its tick has been handled, so both refreshes are queued before
    // the first is received.
    clock->waitForSleepers(1);

    store.receive(Feature::Refresh{});
    store.receive(Feature::Refresh{});
    // Each Refresh puts its load at the end of the queue, behind the other Refresh, which is why
    // the actions arrive in pairs.
    store.receive(Feature::LoadRecentTracks{});
    store.receive(Feature::LoadRecentTracks{});
    store.receive<Feature::RecentTracksLoaded>([&](State& state) { state.recentTracks = recentListens(); });
    store.receive<Feature::RecentTracksLoaded>();

    store.send(Feature::StopRefreshTriggers{});
}

TEST_F(MenuBarFeatureTest, MenuCommandsReachTheirServices) {
    const auto trackID = listens.front().trackID;
    // ShowChannels logs "none" because no case here stores a selected channel.
    const std::vector<std::pair<Feature::Action, std::string>> cases{
        {Feature::StartListening{}, "start"},
        {Feature::StopListening{}, "stop"},
        {Feature::RecognizeNow{}, "recognizeNow"},
        {Feature::ShowHistory{}, "show history"},
        {Feature::ShowChannels{}, "show channels, selected none"},
        {Feature::ShowSettings{}, "show settings"},
        {Feature::CheckForUpdates{}, "check for updates"},
        {Feature::FindTrack{trackID, ChannelType::deezer}, "enrich " + trackID.toString() + " on deezer"},
    };
    for (const auto& [action, call] : cases) {
        SCOPED_TRACE(call);
        {
            // Each command gets a fresh store and sends no action back, so there is nothing to
            // receive.
            platform::TestStore<Feature> store(State{});
            store.send(action);
        }
        EXPECT_EQ(log.calls().back(), call);
    }
    // Equal sizes show that each command made exactly one client call.
    EXPECT_EQ(log.calls().size(), cases.size());
}

TEST_F(MenuBarFeatureTest, ABrokenChannelIsSelectedBeforeTheChannelsWindowOpens) {
    {
        platform::TestStore<Feature> store(State{});
        store.send(Feature::ShowBrokenChannel{ChannelInstanceID{"lbCompatible:0A7F"}});
    }

    // Comparing the whole log shows one call, made when the identifier could already be read from
    // the shared values.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"show channels, selected lbCompatible:0A7F"}));
}

} // namespace
} // namespace orvell
