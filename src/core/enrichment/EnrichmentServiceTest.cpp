/*
 * Checks the enrichment queue from the outside: tests write tracks and entries to the database,
 * let the service work on its own threads, then compare the rows, log lines, events and error
 * reports it leaves. The fixture builds the service on first use, so whatever it reads at
 * construction must be set before that, while lookup answers and enabled types can still change
 * later. Two clocks that stand still until advanced replace real sleeping: a test waits for a
 * sleeper to appear, moves the clock and waits again. LookupGate holds lookups open so that
 * parallel work, time-outs and cancellation can be observed midway. The last tests put real Deezer
 * and Spotify clients in front of test servers.
 */
#include "core/enrichment/EnrichmentService.h"

#include "core/channels/spotify/testing/SpotifyTestServer.h"
#include "core/enrichment/DeezerAPI.h"
#include "core/enrichment/DeezerError.h"
#include "core/enrichment/testing/DeezerTestServer.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "plintha/errortracking/testing/SentryTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::SystemLogLevel;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Status = ServiceEnrichmentStatus;

// The limit the fixture gives the service for one lookup. The time-out test advances timeoutClock
// by exactly this much, and its expected log text "20000ms" is this value in milliseconds, so the
// two must change together.
constexpr auto queryTimeout = std::chrono::seconds(20);

// Lookups that wait inside until the test lets their channel through, counting how many are
// under way at once. A waiting lookup ends with CancellationError when it is stopped.
class LookupGate {
public:
    // Registers the lookup before it blocks, so waitForEntered() can see one that is still held.
    // Waiting gives up the mutex, which lets lookups of other types enter meanwhile. A channel
    // that has been released stays open, so its later lookups pass straight through.
    void enter(ChannelType channel, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        entered_.push_back(channel);
        ++active_;
        maxActive_ = std::max(maxActive_, active_);
        changed_.notify_all();
        // The overload with a stop token returns the predicate's value when it is stopped. False
        // therefore means stopped while the channel was still closed; a lookup that was both
        // released and stopped counts as released.
        const bool released = changed_.wait(lock, stop, [&] { return released_.contains(channel); });
        // Counted down before the throw below, so that a cancelled lookup leaves active() as well.
        // The time-out test relies on this to see that nothing is left at the gate.
        --active_;
        changed_.notify_all();
        if (!released) throw platform::CancellationError();
    }

    // Opens the channel for the rest of the test. Releasing it again changes nothing, because the
    // channels are kept in a set.
    void release(ChannelType channel) {
        std::lock_guard lock(mutex_);
        released_.insert(channel);
        changed_.notify_all();
    }

    // Waits until `count` lookups have entered in all; false after a generous real-time guard.
    bool waitForEntered(std::size_t count) {
        // Compares with the number of entries since the start, not with those now inside. After
        // three lookups have entered and one has left, a count of 5 needs two further entries.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_.size() >= count; });
    }

    // Returns a copy in order of entry, so a test can keep a snapshot and compare it with a later
    // one while lookups go on entering.
    std::vector<ChannelType> entered() const {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    int active() const {
        std::lock_guard lock(mutex_);
        return active_;
    }
    int maxActive() const {
        std::lock_guard lock(mutex_);
        return maxActive_;
    }

private:
    mutable std::mutex mutex_;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any changed_;
    std::vector<ChannelType> entered_;
    std::set<ChannelType> released_;
    int active_ = 0;
    int maxActive_ = 0;
};

// A service over a real history database, the test clock, a registry in which the test names
// the enabled and configured types, and service clients whose answers the test sets.
class EnrichmentServiceTest : public testing::PersistenceTest {
protected:
    // The service goes first: its destructor joins its tasks while the gate, the clocks and the
    // lookup functions they use still exist. Only then is the main queue drained, so that events
    // posted up to the very end are delivered while the observer and its list are alive. Tests
    // that never call stop() depend on this.
    ~EnrichmentServiceTest() override {
        service_.reset();
        drainMainQueue();
    }

    // Creates the service on the first call and returns the same one afterwards. Changes to
    // persistence, maxParallelChannels or spotifyClient made after that first call do not reach
    // it. The registry and lookup callbacks capture the fixture instead and read its state each
    // time they run.
    EnrichmentService& service() {
        if (!service_) {
            // The scope has to be open before the service is constructed, because the constructor
            // takes its clients from the dependency values. It stays open after this function
            // returns, so objects a test builds after calling service() are created inside it too.
            scope_.emplace([this](platform::DependencyValues& values) {
                values.set<ServiceEnrichmentPersistenceKey>(persistence);
                values.set<ChannelRegistryKey>(registry());
                values.set<platform::ClockKey>(clock);
                values.set<plintha::ErrorHandlerKey>(errorHandler);
                values.set<LastFMClientKey>(lastFMClient());
                values.set<ListenBrainzClientKey>(listenBrainzClient());
                values.set<ListenBrainzKeychainClientKey>(listenBrainzKeychain());
                values.set<RockskyClientKey>(rockskyClient());
                values.set<SpotifyClientKey>(spotifyClient);
            });
            service_ = std::make_shared<EnrichmentService>(
                [this](const std::string& isrc, const std::optional<platform::UUID>& trackID,
                       std::stop_token stop) {
                    called(ChannelType::deezer);
                    // withValue() only copies the function out; the call itself happens after the
                    // lock is released. Calling it under the lock would let one lookup waiting at
                    // the gate block the lookups of all other types, and the parallel test could
                    // not reach three at once.
                    return lookups_.withValue([](auto& lookups) { return lookups.deezer; })(isrc, trackID,
                                                                                            stop);
                },
                maxParallelChannels, queryTimeout, timeoutClock);
        }
        return *service_;
    }

    // Adds to what earlier calls enabled; nothing is ever taken out. With `configured` false a
    // type becomes enabled but not configured, the combination for which no entry may be created.
    void enable(std::initializer_list<ChannelType> types, bool configured = true) {
        for (const auto type : types) {
            enabled_.withValue([&](auto& enabled) { enabled.insert(type); });
            if (configured) configured_.withValue([&](auto& set) { set.insert(type); });
        }
    }

    // Each lookup of the type answers `answer` (a thrown error fails it).
    void answerLastFM(std::function<TrackInfo(std::stop_token)> answer) {
        // May be called before or after the service exists, since each lookup fetches the current
        // function. A lookup already under way keeps the copy it started with.
        lookups_.withValue([&](auto& lookups) { lookups.lastFM = std::move(answer); });
    }
    void answerDeezer(EnrichmentService::DeezerLookup answer) {
        lookups_.withValue([&](auto& lookups) { lookups.deezer = std::move(answer); });
    }
    // Deezer lookups go through the real client to `server`.
    void answerDeezerFrom(const DeezerTestServer& server) {
        // The stored function is copied for each lookup, so the client sits behind a shared_ptr
        // and all copies use the same one.
        answerDeezer([api = std::make_shared<DeezerAPI>(server.baseUrl(), [] { return 0.0; })](
                         const std::string& isrc, const std::optional<platform::UUID>& trackID,
                         std::stop_token stop) { return api->lookupTrack(isrc, trackID, stop); });
    }
    // Every lookup of these types waits at the gate.
    void gateLookups() {
        // Once let through, these lookups answer with empty data, which is enough to complete
        // their entries. Spotify is not gated.
        answerLastFM([this](std::stop_token stop) {
            gate.enter(ChannelType::lastfm, stop);
            return TrackInfo{};
        });
        answerDeezer([this](const std::string&, const std::optional<platform::UUID>&, std::stop_token stop) {
            gate.enter(ChannelType::deezer, stop);
            return std::optional<DeezerTrackResult>();
        });
        lookups_.withValue([&](auto& lookups) {
            lookups.listenBrainz = [this](std::stop_token stop) {
                gate.enter(ChannelType::listenbrainz, stop);
                return std::optional<MetadataLookupResult>();
            };
            lookups.rocksky = [this](std::stop_token stop) {
                gate.enter(ChannelType::rocksky, stop);
                // Unlike the others this answer needs content: an empty Rocksky result counts as a
                // failed attempt, so without a URL the entries in the parallel test would go back
                // to pending instead of being completed.
                return std::optional<RockskyTrackLookupResult>(
                    RockskyTrackLookupResult{.url = "https://rocksky.app/s/1"});
            };
        });
    }

    // Counts lookups when they begin, so failed, cancelled and still waiting ones are included,
    // while an entry completed without asking a service adds nothing. Spotify calls are not
    // recorded and would give 0.
    int lookupCount(ChannelType channel) {
        return calls_.withValue([&](const auto& calls) {
            return static_cast<int>(std::count(calls.begin(), calls.end(), channel));
        });
    }

    // The number determines the track's ID through recordID(), so each track in a test needs its
    // own. The defaults matter: without an ISRC a Deezer entry completes without a lookup, and
    // without a duration the service may fill one in.
    Track addTrackWith(std::uint8_t number, std::optional<std::string> isrc = std::nullopt,
                       std::optional<double> duration = std::nullopt, std::string title = "Song") {
        Track track{.id = recordID(number),
                    .isrc = std::move(isrc),
                    .title = std::move(title),
                    .artist = "Artist",
                    .duration = duration,
                    .firstHeardAt = now};
        database.insert(track);
        return track;
    }

    // Throws when the entry is missing, so a test fails there instead of reading an empty
    // optional. Tests that expect an entry to be gone ask persistence.fetch() directly.
    ServiceEnrichment row(const platform::UUID& trackID, ChannelType channel) {
        auto found = persistence.fetch(trackID, channel);
        if (!found) throw std::runtime_error("no row");
        return *found;
    }

    std::vector<ServiceEnrichment> rows() { return database.fetchAll<ServiceEnrichment>(); }

    // Waits for the service's own tasks too.
    void destroyService() { service_.reset(); }

    // The channels' way to the service, as the application gives it.
    EnrichmentTrigger channelsTrigger() {
        // Makes sure the service exists; otherwise the weak pointer made from service_ would be
        // empty from the start and every request would be dropped. The trigger holds no ownership,
        // so destroyService() really ends the service.
        service();
        return EnrichmentService::trigger(service_);
    }

    // The unchecked cast requires that the shared main queue is a ManualMainQueue during these
    // tests. Work posted to it runs here, on the test's thread.
    void drainMainQueue() { static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain(); }

    // Announcements wait on the main queue until it is drained, so reading the list without
    // draining would miss them. The list grows over the whole test and is not cleared by reading.
    std::vector<platform::UUID> enrichedEvents() {
        drainMainQueue();
        return events_.value();
    }

    // The polling loop has finished a cycle and sleeps until the next.
    void waitForPollingPause() { ASSERT_TRUE(clock->waitForSleepers(1)); }
    // Moves the polling clock and waits until something sleeps on it again, which means the work
    // set off by the move has come to its next pause. A step shorter than the current wait, such
    // as 29 of 30 seconds, returns at once because the same sleeper is still there. A failed
    // assertion ends only this helper; the test goes on with the failure recorded.
    void advance(std::chrono::seconds duration) {
        clock->advance(duration);
        ASSERT_TRUE(clock->waitForSleepers(1));
    }

    // Filtering by category keeps lines logged by other components out, so tests can compare the
    // complete list with ElementsAre.
    std::vector<std::string> logged(SystemLogLevel level) const {
        std::vector<std::string> lines;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == EnrichmentService::category && entry.level == level)
                lines.push_back(entry.message);
        }
        return lines;
    }
    std::vector<std::string> infoLines() const { return logged(SystemLogLevel::info); }
    std::vector<std::string> errorLines() const { return logged(SystemLogLevel::error); }

    // Builds the start of lines about a single entry, "[<track ID>:lastfm] " for example. Lines
    // about enqueueing a track carry only "[<track ID>] ", which the tests concerned build
    // themselves.
    static std::string prefix(const Track& track, ChannelType channel) {
        return "[" + track.id.toString() + ":" + std::string(rawValue(channel)) + "] ";
    }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    // Carries the polling pause and the retry delays. A sleeper on it therefore means that the
    // loop has paused between cycles or that an entry is waiting for its next attempt.
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    // Separate from the polling clock so that skipping a 30-second retry delay cannot time out a
    // 20-second lookup, and so that a running time-out is not mistaken for a polling pause.
    std::shared_ptr<platform::TestClock> timeoutClock = std::make_shared<platform::TestClock>();
    // A value made up of replaceable functions. Tests copy it, swap single functions for failing
    // ones and assign it back before the service is created; it then still works on the same
    // database for everything else.
    ServiceEnrichmentPersistence persistence = ServiceEnrichmentPersistence::live(database.queue());
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    platform::ScopedCapturingSystemLog systemLog;
    LookupGate gate;
    int maxParallelChannels = 3;
    std::optional<std::string> listenBrainzToken = "lb-token";
    SpotifyClient spotifyClient = SpotifyClientKey::testValue();

private:
    // The answers used when a test sets none, each meaning that nothing was found. For Last.fm,
    // Deezer and ListenBrainz that completes the entry without data; for Rocksky it is a failed
    // attempt.
    struct Lookups {
        std::function<TrackInfo(std::stop_token)> lastFM = [](std::stop_token) { return TrackInfo{}; };
        EnrichmentService::DeezerLookup deezer = [](const std::string&, const std::optional<platform::UUID>&,
                                                    std::stop_token) {
            return std::optional<DeezerTrackResult>();
        };
        std::function<std::optional<MetadataLookupResult>(std::stop_token)> listenBrainz =
            [](std::stop_token) { return std::optional<MetadataLookupResult>(); };
        std::function<std::optional<RockskyTrackLookupResult>(std::stop_token)> rocksky =
            [](std::stop_token) { return std::optional<RockskyTrackLookupResult>(); };
    };

    // Runs on whichever thread performs the lookup, several at once in the parallel test, hence
    // the locked list.
    void called(ChannelType channel) {
        calls_.withValue([&](auto& calls) { calls.push_back(channel); });
    }

    // Both answers look into the sets at the moment of the call, so enable() also takes effect on
    // a service that already exists.
    ChannelRegistry registry() {
        auto registry = ChannelRegistryKey::testValue();
        registry.isEnabled = [this](ChannelType type) {
            return enabled_.withValue([&](auto& set) { return set.contains(type); });
        };
        registry.isConfigured = [this](ChannelType type) {
            return configured_.withValue([&](auto& set) { return set.contains(type); });
        };
        return registry;
    }

    LastFMClient lastFMClient() {
        auto client = LastFMClientKey::testValue();
        client.getTrackInfo = [this](const std::string&, const std::string&, std::optional<platform::UUID>,
                                     std::stop_token stop) {
            called(ChannelType::lastfm);
            return lookups_.withValue([](auto& lookups) { return lookups.lastFM; })(stop);
        };
        return client;
    }

    ListenBrainzClient listenBrainzClient() {
        auto client = ListenBrainzClientKey::testValue();
        client.metadataLookup = [this](const std::string&, const std::string&, const std::string&,
                                       std::optional<platform::UUID>, std::stop_token stop) {
            called(ChannelType::listenbrainz);
            return lookups_.withValue([](auto& lookups) { return lookups.listenBrainz; })(stop);
        };
        return client;
    }

    ListenBrainzKeychainClient listenBrainzKeychain() {
        auto client = ListenBrainzKeychainClientKey::testValue();
        // Reads the member on each call, so a test can change or clear the token even after the
        // service has been built.
        client.userToken = [this] { return listenBrainzToken; };
        client.clear = [] {};
        return client;
    }

    RockskyClient rockskyClient() {
        auto client = RockskyClientKey::testValue();
        client.lookupTrackURL = [this](const std::string&, const std::string&, platform::Date,
                                       std::stop_token stop) {
            called(ChannelType::rocksky);
            return lookups_.withValue([](auto& lookups) { return lookups.rocksky; })(stop);
        };
        return client;
    }

    platform::LockIsolated<std::set<ChannelType>> enabled_;
    platform::LockIsolated<std::set<ChannelType>> configured_;
    platform::LockIsolated<Lookups> lookups_;
    platform::LockIsolated<std::vector<ChannelType>> calls_;
    platform::LockIsolated<std::vector<platform::UUID>> events_;
    // The service announces on the main queue, and delivery on the posting thread means the
    // handler runs inside drainMainQueue(): when that returns, the list is complete. The cast
    // throws if an event carries anything other than a UUID. Declared after events_, the
    // observation ends before the list it writes to is destroyed.
    platform::EventObservation observation_ = platform::EventBus::shared().observe(
        AppEvents::trackEnriched(), platform::Delivery::postingThread, [this](const platform::Event& event) {
            events_.withValue(
                [&](auto& events) { events.push_back(std::any_cast<platform::UUID>(event.object)); });
        });
    // Declared before service_, so that it closes only after the service has been destroyed.
    std::optional<platform::DependencyScope> scope_;
    std::shared_ptr<EnrichmentService> service_;
};

// The 215000 ms here are the 215.0 seconds expected in the track and the "215s" expected in the
// log line about the filled-in duration.
const TrackInfo lastFMInfo{.url = "https://www.last.fm/music/Artist/_/Song",
                           .albumTitle = "Album",
                           .artworkURL = "https://lastfm.freetls.fastly.net/i/u/300x300/album.png",
                           .durationMs = 215000};

// Starting and stopping

TEST_F(EnrichmentServiceTest, StartsOnceAndStops) {
    // A second start() while the loop runs does nothing and logs nothing, whereas a second stop()
    // logs its line again, which is why three lines are expected.
    service().start();
    service().start();
    waitForPollingPause();
    service().stop();
    service().stop();

    EXPECT_THAT(infoLines(), ElementsAre("Starting EnrichmentService", "Stopping EnrichmentService",
                                         "Stopping EnrichmentService"));
    // The loop was asleep in its polling pause when it was stopped. No remaining sleeper shows
    // that stop() interrupted the sleep and did not leave it behind.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(EnrichmentServiceTest, StartPutsOrphansBackAndDeletesEntriesOlderThanTwoWeeks) {
    const auto orphan = addTrackWith(1);
    const auto old = addTrackWith(2);
    const auto recent = addTrackWith(3);
    // Kept so that the date can be put back before the service starts; the age of the entries has
    // to be measured from today, not from one of the shifted dates.
    const auto base = now;
    // With a limit of 14 days, entries from 15 days ago must go and the one from 13 days ago must
    // stay. One old entry is pending and the other completed, so both kinds are shown to be
    // deleted, making the 2 in the log line.
    now = base - std::chrono::days(15);
    persistence.createPending(old.id, ChannelType::lastfm);
    persistence.createPending(old.id, ChannelType::deezer);
    persistence.markCompleted(old.id, ChannelType::deezer, "https://www.deezer.com/track/1", "1",
                              std::nullopt, std::nullopt, std::nullopt);
    now = base - std::chrono::days(13);
    persistence.createPending(recent.id, ChannelType::deezer);
    persistence.markCompleted(recent.id, ChannelType::deezer, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
    now = base;
    persistence.createPending(orphan.id, ChannelType::lastfm);
    // One failure out of three allowed leaves the entry pending with one attempt. Marking it in
    // progress afterwards gives the state left by a run that ended in the middle of its second
    // attempt.
    persistence.markFailed(orphan.id, ChannelType::lastfm, 3);
    persistence.markInProgress(orphan.id, ChannelType::lastfm);
    answerLastFM([](std::stop_token) { return lastFMInfo; });

    service().start();
    // The orphan is pending again with its failed attempt, so it waits for the second attempt.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(row(orphan.id, ChannelType::lastfm).status, Status::pending);
    EXPECT_EQ(row(orphan.id, ChannelType::lastfm).attempts, 1);
    // With one failed attempt the delay is retryDelays[1], 5 seconds. A reset that cleared the
    // attempts would have led to a lookup at once, and the entry would not have been pending
    // above.
    advance(EnrichmentService::retryDelays[1]);
    service().stop();

    EXPECT_EQ(row(orphan.id, ChannelType::lastfm).status, Status::completed);
    EXPECT_FALSE(persistence.fetch(old.id, ChannelType::lastfm));
    EXPECT_FALSE(persistence.fetch(old.id, ChannelType::deezer));
    EXPECT_EQ(row(recent.id, ChannelType::deezer).status, Status::completed);
    EXPECT_THAT(infoLines(), Contains("Reset 1 orphaned in-progress entries to pending"));
    EXPECT_THAT(infoLines(), Contains("Cleaned up 2 old enrichment entries"));

    // Nothing left to tidy up: no such lines.
    service().start();
    // The same service object is started a second time after being stopped, so this also shows
    // that it can be restarted.
    waitForPollingPause();
    service().stop();
    const auto lines = infoLines();
    // The captured log covers both runs, so a count of one means that the second run, with nothing
    // to reset or delete, wrote no such line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.starts_with("Reset "); }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.starts_with("Cleaned up "); }),
              1);
}

TEST_F(EnrichmentServiceTest, FailuresWhileTidyingUpAreReportedAndTheLoopStartsAnyway) {
    auto failing = persistence;
    failing.resetOrphanedInProgress = []() -> std::int64_t { throw std::runtime_error("disk I/O error"); };
    failing.deleteOlderThan = [](int) -> std::int64_t { throw std::runtime_error("database is locked"); };
    // Has to come before the first call of service(), which hands the persistence functions over.
    persistence = failing;

    service().start();
    waitForPollingPause();
    service().stop();

    // Both lines appear, in this order: a failed reset does not keep the cleanup from being tried,
    // and neither failure keeps the loop from reaching its pause.
    EXPECT_THAT(errorLines(), ElementsAre("Failed to reset orphaned entries: disk I/O error",
                                          "Failed to cleanup old entries: database is locked"));
    const auto reports = errorHandler->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].metadata.at("operation"), "resetOrphanedInProgress");
    EXPECT_EQ(reports[1].metadata.at("operation"), "deleteOlderThan");
}

// Enqueueing

TEST_F(EnrichmentServiceTest, EnqueuesTheEnabledAndConfiguredTypesOnce) {
    const auto track = addTrackWith(1);
    // Of the five types enabled here and below, three qualify. Maloja is not among the enrichable
    // channels, and ListenBrainz is enabled without being configured.
    enable({ChannelType::lastfm, ChannelType::deezer, ChannelType::spotify, ChannelType::maloja});
    enable({ChannelType::listenbrainz}, false);

    service().enqueueForEnabledServices(track.id);
    service().enqueueForEnabledServices(track.id);

    std::vector<ChannelType> channels;
    for (const auto& stored : rows()) {
        EXPECT_EQ(stored.status, Status::pending);
        channels.push_back(stored.channelID);
    }
    EXPECT_THAT(channels, ::testing::UnorderedElementsAre(ChannelType::lastfm, ChannelType::deezer,
                                                          ChannelType::spotify));
    const auto p1 = "[" + track.id.toString() + "] ";
    // The order follows enrichableChannels, not the order in which the test enabled the types. The
    // second call finds the entries already there and leaves them alone, so there are still three
    // rows.
    EXPECT_THAT(infoLines(), ElementsAre(p1 + "createPending ok: lastfm", p1 + "createPending ok: deezer",
                                         p1 + "createPending ok: spotify",
                                         p1 + "createPending skipped (already exists): lastfm",
                                         p1 + "createPending skipped (already exists): deezer",
                                         p1 + "createPending skipped (already exists): spotify"));
    // Nothing is announced, because the three entries are still pending and the polling loop was
    // never started.
    EXPECT_THAT(enrichedEvents(), IsEmpty());
}

TEST_F(EnrichmentServiceTest, ATrackWithNothingToLookUpIsAnnouncedAtOnce) {
    const auto track = addTrackWith(1);
    enable({ChannelType::maloja, ChannelType::files});

    // Neither type is enrichable, so no entry is created, nothing is open and the track is
    // announced without the loop ever running.
    service().enqueueForEnabledServices(track.id);

    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_THAT(enrichedEvents(), ElementsAre(track.id));
}

TEST_F(EnrichmentServiceTest, AFailedCreationIsLoggedAndTheOtherTypesStillGetTheirEntries) {
    enable({ChannelType::lastfm, ChannelType::deezer});
    // No track is stored under this ID, so creating an entry for it fails for each type in turn.
    const auto missing = recordID(9);

    service().enqueueForEnabledServices(missing);

    const auto p1 = "[" + missing.toString() + "] ";
    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the beginning is compared; what follows is the database's own error text.
    EXPECT_TRUE(lines[0].starts_with(p1 + "createPending failed: lastfm: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(p1 + "createPending failed: deezer: ")) << lines[1];
    // Failed creations leave no open entry behind, so the track is announced all the same.
    EXPECT_THAT(enrichedEvents(), ElementsAre(missing));
}

// Processing

TEST_F(EnrichmentServiceTest, StoresWhatTheServiceFoundAndFillsAMissingDuration) {
    const auto track = addTrackWith(1);
    // Already has a duration of 200 seconds, which must survive although Last.fm reports 215 for
    // this track too.
    const auto timed = addTrackWith(2, std::nullopt, 200.0);
    enable({ChannelType::lastfm});
    answerLastFM([](std::stop_token) { return lastFMInfo; });
    service().enqueueForEnabledServices(track.id);
    service().enqueueForEnabledServices(timed.id);

    service().start();
    waitForPollingPause();

    const auto stored = row(track.id, ChannelType::lastfm);
    EXPECT_EQ(stored.status, Status::completed);
    EXPECT_EQ(stored.url, lastFMInfo.url);
    EXPECT_EQ(stored.albumTitle, "Album");
    EXPECT_EQ(stored.artworkURL, lastFMInfo.artworkURL);
    EXPECT_EQ(stored.externalID, std::nullopt);
    EXPECT_EQ(stored.releaseYear, std::nullopt);
    // Only failed attempts are counted, so an entry that succeeds the first time ends with 0.
    EXPECT_EQ(stored.attempts, 0);
    EXPECT_EQ(stored.lastAttemptAt, now);
    const auto tracks = database.fetchAll<Track>();
    for (const auto& stored : tracks) {
        EXPECT_EQ(stored.duration, stored.id == track.id ? 215.0 : 200.0);
    }
    const auto p2 = prefix(track, ChannelType::lastfm);
    // The "0ms" is measured on timeoutClock, which this test never moves.
    EXPECT_THAT(infoLines(),
                ::testing::IsSupersetOf({p2 + "queryService start", p2 + "queryService exit (ok) after 0ms",
                                         p2 + "Enriched, url: " + *lastFMInfo.url + ", id: none",
                                         p2 + "Backfilled track duration: 215s"}));
    EXPECT_THAT(infoLines(),
                Not(Contains(prefix(timed, ChannelType::lastfm) + "Backfilled track duration: 215s")));
    // The order is certain because both entries are of the same type and are worked off one after
    // the other.
    EXPECT_THAT(enrichedEvents(), ElementsAre(track.id, timed.id));
}

TEST_F(EnrichmentServiceTest, AFailingLookupIsRetriedAfterFiveAndThirtySecondsAndThenGivenUp) {
    const auto track = addTrackWith(1, "GBDUW0000059");
    persistence.createPending(track.id, ChannelType::deezer);
    answerDeezer([](const std::string&, const std::optional<platform::UUID>&,
                    std::stop_token) -> std::optional<DeezerTrackResult> {
        throw DeezerError(DeezerError::Case::serviceOffline);
    });

    // The timeline on the polling clock: the first attempt is at 0 s. The cycle at 5 s picks the
    // entry up and waits 5 s, so the second attempt is at 10 s. The cycle at 15 s waits 30 s, so
    // the third is at 45 s. The delay thus runs from the cycle that picks the entry up, not from
    // the failure, and the polling pause adds to it.
    service().start();
    waitForPollingPause();
    EXPECT_EQ(lookupCount(ChannelType::deezer), 1);
    EXPECT_EQ(row(track.id, ChannelType::deezer).status, Status::pending);
    EXPECT_EQ(row(track.id, ChannelType::deezer).attempts, 1);

    advance(EnrichmentService::pollingInterval); // the next cycle waits 5 s before its attempt
    EXPECT_EQ(lookupCount(ChannelType::deezer), 1);
    advance(std::chrono::seconds(5));
    EXPECT_EQ(lookupCount(ChannelType::deezer), 2);
    EXPECT_EQ(row(track.id, ChannelType::deezer).attempts, 2);

    advance(EnrichmentService::pollingInterval); // now 30 s
    // One second short of the delay, to show that the third lookup does not come early; the next
    // step supplies the missing second.
    advance(std::chrono::seconds(29));
    EXPECT_EQ(lookupCount(ChannelType::deezer), 2);
    clock->advance(std::chrono::seconds(1));
    waitForPollingPause();
    EXPECT_EQ(lookupCount(ChannelType::deezer), 3);
    // The third failure reaches maxRetryAttempts, so the entry is failed for good instead of going
    // back to pending.
    EXPECT_EQ(row(track.id, ChannelType::deezer).status, Status::failed);
    EXPECT_EQ(row(track.id, ChannelType::deezer).attempts, 3);

    // One more cycle shows that a failed entry is no longer picked up.
    advance(EnrichmentService::pollingInterval);
    EXPECT_EQ(lookupCount(ChannelType::deezer), 3);
    service().stop();

    const auto p2 = prefix(track, ChannelType::deezer);
    EXPECT_THAT(errorLines(),
                ElementsAre(p2 + "Enrichment failed: Deezer service is temporarily unavailable",
                            p2 + "Enrichment failed: Deezer service is temporarily unavailable",
                            p2 + "Enrichment failed: Deezer service is temporarily unavailable"));
    EXPECT_THAT(infoLines(), Contains(p2 + "queryService exit (failed) after 0ms"));
    // Announced once the last open entry has failed for good.
    EXPECT_THAT(enrichedEvents(), ElementsAre(track.id));
}

TEST_F(EnrichmentServiceTest, ATypeWithoutLookupFailsThreeTimes) {
    const auto track = addTrackWith(1);
    // Written directly to the database, because enqueueForEnabledServices() creates no entry for
    // this type.
    persistence.createPending(track.id, ChannelType::maloja);

    service().start();
    waitForPollingPause();
    // The same steps as for a failing lookup: 5 s pause and 5 s delay before the second attempt,
    // then 5 s pause and 30 s delay before the third.
    advance(EnrichmentService::pollingInterval);
    advance(std::chrono::seconds(5));
    advance(EnrichmentService::pollingInterval);
    advance(std::chrono::seconds(30));
    service().stop();

    EXPECT_EQ(row(track.id, ChannelType::maloja).status, Status::failed);
    EXPECT_THAT(errorLines(), Contains(prefix(track, ChannelType::maloja) +
                                       "Enrichment failed: Channel maloja does not support enrichment"));
}

TEST_F(EnrichmentServiceTest, ATrackWithoutTitleIsCompletedWithoutLookup) {
    // Has an ISRC, so a Deezer lookup would be possible; the empty title alone is what prevents
    // it.
    const auto track = addTrackWith(1, "GBDUW0000059", std::nullopt, "");
    persistence.createPending(track.id, ChannelType::deezer);

    service().start();
    waitForPollingPause();

    const auto stored = row(track.id, ChannelType::deezer);
    EXPECT_EQ(stored.status, Status::completed);
    EXPECT_EQ(stored.url, std::nullopt);
    EXPECT_EQ(lookupCount(ChannelType::deezer), 0);
    EXPECT_THAT(infoLines(), Contains(prefix(track, ChannelType::deezer) +
                                      "Track missing artist or title, marking completed with no result"));
    // Completing an entry in this way posts no event, unlike the entry without an ISRC in the next
    // test.
    EXPECT_THAT(enrichedEvents(), IsEmpty());
}

TEST_F(EnrichmentServiceTest, ADeezerEntryOfATrackWithoutISRCIsCompletedWithoutData) {
    const auto track = addTrackWith(1);
    // Deezer is asked by ISRC, so without one there is nothing to send. The entry counts as
    // completed with no data, and as it was the only open one the track is announced.
    persistence.createPending(track.id, ChannelType::deezer);

    service().start();
    waitForPollingPause();

    EXPECT_EQ(row(track.id, ChannelType::deezer).status, Status::completed);
    EXPECT_EQ(lookupCount(ChannelType::deezer), 0);
    EXPECT_THAT(infoLines(), Contains(prefix(track, ChannelType::deezer) + "Enriched, url: none, id: none"));
    EXPECT_THAT(enrichedEvents(), ElementsAre(track.id));
}

TEST_F(EnrichmentServiceTest, AFailedFetchIsReportedAndTriedAgainAfterThePause) {
    auto flaky = persistence;
    // Shared, so that copies of the function count together. The comparison uses the value before
    // the decrement: 1 makes the first fetch throw, and from 0 downwards each later fetch reaches
    // the real function.
    auto failures = std::make_shared<std::atomic<int>>(1);
    flaky.fetchPending = [live = persistence.fetchPending, failures] {
        if ((*failures)-- > 0) throw std::runtime_error("database is locked");
        return live();
    };
    const auto track = addTrackWith(1);
    persistence.createPending(track.id, ChannelType::lastfm);
    persistence = flaky;

    service().start();
    waitForPollingPause();
    EXPECT_EQ(lookupCount(ChannelType::lastfm), 0);
    // The failed fetch did not end the loop: it went into its normal pause, and the next cycle, 5
    // seconds later, finds the entry.
    advance(EnrichmentService::pollingInterval);
    service().stop();

    EXPECT_EQ(lookupCount(ChannelType::lastfm), 1);
    EXPECT_THAT(errorLines(), ElementsAre("Failed to fetch pending enrichment entries: database is locked"));
    ASSERT_EQ(errorHandler->reports().size(), 1u);
    EXPECT_EQ(errorHandler->reports()[0].metadata.at("operation"), "fetchPending");
}

// Parallel work

TEST_F(EnrichmentServiceTest, WorksThreeTypesAtOnceAndEachTypeOneEntryAtATime) {
    // The ISRCs are needed here: without them the Deezer entries would complete without a lookup
    // and never reach the gate.
    const auto first = addTrackWith(1, "GBDUW0000059");
    const auto second = addTrackWith(2, "GBDUW0000060");
    for (const auto& track : {first, second}) {
        for (const auto channel :
             {ChannelType::lastfm, ChannelType::deezer, ChannelType::listenbrainz, ChannelType::rocksky})
            persistence.createPending(track.id, channel);
    }
    gateLookups();

    service().start();
    ASSERT_TRUE(gate.waitForEntered(3));
    EXPECT_EQ(gate.active(), 3);
    // Which three types start first is left open, so the test takes down what happened and derives
    // the waiting type from it.
    const auto started = gate.entered();
    const std::set<ChannelType> all{ChannelType::lastfm, ChannelType::deezer, ChannelType::listenbrainz,
                                    ChannelType::rocksky};
    ChannelType waiting{};
    for (const auto channel : all) {
        if (std::find(started.begin(), started.end(), channel) == started.end()) waiting = channel;
    }

    // A type's second entry only follows its first, and the fourth type starts when one ends.
    gate.release(started[0]);
    // Five means the first three plus two more. The released type finishes its first entry and
    // runs its second through the open gate; then its place is free for the fourth type.
    ASSERT_TRUE(gate.waitForEntered(5));
    for (const auto channel : all)
        gate.release(channel);
    waitForPollingPause();
    service().stop();

    // The highest count over the whole run, so the limit of three also held while types were
    // ending and starting.
    EXPECT_EQ(gate.maxActive(), 3);
    const auto entered = gate.entered();
    EXPECT_THAT(std::vector(entered.begin() + 3, entered.begin() + 5),
                ::testing::UnorderedElementsAre(started[0], waiting));
    for (const auto channel : all)
        EXPECT_EQ(lookupCount(channel), 2) << rawValue(channel);
    for (const auto& stored : rows())
        EXPECT_EQ(stored.status, Status::completed) << rawValue(stored.channelID);
}

TEST_F(EnrichmentServiceTest, WithoutParallelChannelsNothingIsLookedUp) {
    // With no channel type allowed to run, the cycle must still end in its pause without waiting
    // for work that cannot start, and the entry must stay pending.
    maxParallelChannels = 0;
    const auto track = addTrackWith(1);
    persistence.createPending(track.id, ChannelType::lastfm);

    service().start();
    waitForPollingPause();
    service().stop();

    EXPECT_EQ(lookupCount(ChannelType::lastfm), 0);
    EXPECT_EQ(row(track.id, ChannelType::lastfm).status, Status::pending);
}

// Time-out and stopping

TEST_F(EnrichmentServiceTest, ALookupThatDoesNotAnswerIsAbandonedAfterItsTimeOut) {
    const auto track = addTrackWith(1);
    persistence.createPending(track.id, ChannelType::lastfm);
    gateLookups();

    service().start();
    ASSERT_TRUE(gate.waitForEntered(1));
    // The time-out must already be sleeping on its clock before that clock is moved. If it began
    // only after the move, its 20 seconds would start from the new time and the test would wait in
    // vain.
    ASSERT_TRUE(timeoutClock->waitForSleepers(1));
    EXPECT_EQ(row(track.id, ChannelType::lastfm).status, Status::inProgress);
    timeoutClock->advance(queryTimeout);
    waitForPollingPause();

    const auto stored = row(track.id, ChannelType::lastfm);
    EXPECT_EQ(stored.status, Status::pending);
    EXPECT_EQ(stored.attempts, 1);
    const auto p2 = prefix(track, ChannelType::lastfm);
    EXPECT_THAT(errorLines(), ElementsAre(p2 + "queryService timeout after 20000ms (channel=lastfm)",
                                          p2 + "Enrichment failed: EnrichmentTimeoutError()"));
    // The abandoned lookup was really stopped: it left the gate through CancellationError instead
    // of staying blocked on its thread.
    EXPECT_EQ(gate.active(), 0);
}

TEST_F(EnrichmentServiceTest, ACancelledLookupIsAFailedAttemptWithoutTimeOutLine) {
    const auto track = addTrackWith(1);
    gateLookups();
    std::stop_source stop;

    // enrichImmediately() blocks until the attempt is recorded, so it needs a thread of its own
    // while the test cancels it. The service is created on that thread as well, and the test does
    // not touch it again before join().
    std::thread caller([&] { service().enrichImmediately(track.id, ChannelType::lastfm, stop.get_token()); });
    ASSERT_TRUE(gate.waitForEntered(1));
    ASSERT_TRUE(timeoutClock->waitForSleepers(1));
    // Advances 5 of the 20 seconds, so the lookup ends through cancellation and not through its
    // time-out. The same 5 seconds appear as "5000ms" in the line expected below.
    timeoutClock->advance(std::chrono::seconds(5));
    stop.request_stop();
    caller.join();

    EXPECT_EQ(row(track.id, ChannelType::lastfm).attempts, 1);
    const auto p2 = prefix(track, ChannelType::lastfm);
    EXPECT_THAT(infoLines(), Contains(p2 + "queryService exit (failed) after 5000ms"));
    EXPECT_THAT(errorLines(), ElementsAre(p2 + "Enrichment failed: Cancelled"));
}

TEST_F(EnrichmentServiceTest, StoppingSpendsNoAttemptOnEntriesNotYetBegunOrWaitingToBeRetried) {
    const auto first = addTrackWith(1);
    const auto second = addTrackWith(2);
    const auto retried = addTrackWith(3, "GBDUW0000059");
    persistence.createPending(first.id, ChannelType::lastfm);
    persistence.createPending(second.id, ChannelType::lastfm);
    persistence.createPending(retried.id, ChannelType::deezer);
    // One earlier failure, so this entry first has to wait 5 seconds on the polling clock, which
    // this test never advances.
    persistence.markFailed(retried.id, ChannelType::deezer, 3);
    gateLookups();

    service().start();
    ASSERT_TRUE(gate.waitForEntered(1));
    // This sleeper cannot be the polling pause, since the cycle is still held up by the Last.fm
    // lookup at the gate.
    ASSERT_TRUE(clock->waitForSleepers(1)); // the Deezer entry waits for its second attempt
    service().stop();

    // Only the lookup that was under way pays with an attempt, going from 0 to 1. The second entry
    // of that type stays at 0, and the Deezer entry keeps the 1 it had.
    EXPECT_EQ(row(first.id, ChannelType::lastfm).attempts, 1);
    EXPECT_EQ(row(first.id, ChannelType::lastfm).status, Status::pending);
    EXPECT_EQ(row(second.id, ChannelType::lastfm).attempts, 0);
    EXPECT_EQ(row(retried.id, ChannelType::deezer).attempts, 1);
    EXPECT_EQ(row(retried.id, ChannelType::deezer).status, Status::pending);
    EXPECT_EQ(lookupCount(ChannelType::deezer), 0);
}

// Immediate enrichment

TEST_F(EnrichmentServiceTest, ImmediateEnrichmentLeavesACompletedEntryAlone) {
    const auto track = addTrackWith(1);
    persistence.createPending(track.id, ChannelType::lastfm);
    // A stored result must not be replaced: the request is logged, but no lookup follows and the
    // URL stays as it was.
    persistence.markCompleted(track.id, ChannelType::lastfm, "https://www.last.fm/x", std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt);

    service().enrichImmediately(track.id, ChannelType::lastfm);

    EXPECT_EQ(lookupCount(ChannelType::lastfm), 0);
    EXPECT_EQ(row(track.id, ChannelType::lastfm).url, "https://www.last.fm/x");
    EXPECT_THAT(infoLines(),
                ElementsAre(prefix(track, ChannelType::lastfm) + "Immediate enrichment requested"));
}

TEST_F(EnrichmentServiceTest, ImmediateEnrichmentRetriesAFailedEntryAtOnceWithoutDelay) {
    const auto track = addTrackWith(1);
    persistence.createPending(track.id, ChannelType::lastfm);
    // Three failures with a limit of three bring the entry to failed, a state the polling loop no
    // longer picks up.
    for (int attempt = 0; attempt < 3; ++attempt)
        persistence.markFailed(track.id, ChannelType::lastfm, 3);
    // A second open entry, so that completing the Last.fm one does not yet complete the track.
    persistence.createPending(track.id, ChannelType::deezer);
    answerLastFM([](std::stop_token) { return lastFMInfo; });

    service().enrichImmediately(track.id, ChannelType::lastfm);

    const auto stored = row(track.id, ChannelType::lastfm);
    EXPECT_EQ(stored.status, Status::completed);
    // The request started the entry afresh, so the three earlier failures are gone. The polling
    // clock is never advanced here, so a retry delay would have kept the call above from
    // returning.
    EXPECT_EQ(stored.attempts, 0);
    EXPECT_EQ(stored.url, lastFMInfo.url);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // The Deezer entry is still open.
    EXPECT_THAT(enrichedEvents(), IsEmpty());

    // The track has no ISRC, so this entry completes without a lookup. It was the last one open,
    // and now the track is announced.
    service().enrichImmediately(track.id, ChannelType::deezer);
    EXPECT_THAT(enrichedEvents(), ElementsAre(track.id));
}

TEST_F(EnrichmentServiceTest, ImmediateEnrichmentCreatesAMissingEntryAndMayRunInTheBackground) {
    const auto track = addTrackWith(1);
    answerLastFM([](std::stop_token) { return lastFMInfo; });

    service().startImmediateEnrichment(track.id, ChannelType::rocksky);
    service().enrichImmediately(track.id, ChannelType::lastfm);
    // Joins the background task as well, so the Rocksky entry has reached its final state before
    // it is read below.
    destroyService();

    EXPECT_EQ(row(track.id, ChannelType::lastfm).status, Status::completed);
    // Rocksky does not list the listen yet: one failed attempt, tried again later.
    EXPECT_EQ(row(track.id, ChannelType::rocksky).status, Status::pending);
    EXPECT_EQ(row(track.id, ChannelType::rocksky).attempts, 1);
}

TEST_F(EnrichmentServiceTest, TheChannelsTriggerReachesTheServiceWhileItLives) {
    const auto track = addTrackWith(1);
    answerLastFM([](std::stop_token) { return lastFMInfo; });
    const auto trigger = channelsTrigger();

    trigger.enrichImmediately(track.id, ChannelType::rocksky);
    trigger.enrichImmediatelyAndWait(track.id, ChannelType::lastfm, {});
    // The trigger outlives the service. Both forms of the request must then return quietly,
    // including the one that otherwise waits for the attempt.
    destroyService();
    trigger.enrichImmediately(track.id, ChannelType::deezer);
    trigger.enrichImmediatelyAndWait(track.id, ChannelType::deezer, {});

    EXPECT_EQ(row(track.id, ChannelType::lastfm).status, Status::completed);
    EXPECT_EQ(row(track.id, ChannelType::rocksky).attempts, 1);
    EXPECT_EQ(lookupCount(ChannelType::deezer), 0);
}

TEST_F(EnrichmentServiceTest, ImmediateEnrichmentOfAMissingTrackIsLogged) {
    const auto missing = recordID(9);

    // The entry cannot be prepared for a track that is not stored. The failure is logged in a
    // single line and does not reach the caller as an exception.
    service().enrichImmediately(missing, ChannelType::lastfm);

    const auto lines = errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[" + missing.toString() +
                                     ":lastfm] Failed to prepare for immediate enrichment: "))
        << lines[0];
}

// The whole way with the real Deezer client.

TEST_F(EnrichmentServiceTest, StoresADeezerTrackFoundOverHTTP) {
    DeezerTestServer server;
    server.addTrack("GBDUW0000059", DeezerTestServer::sampleTrack());
    const auto track = addTrackWith(1, "GBDUW0000059");
    // Opens the fixture's dependency scope, so that the DeezerAPI created on the next line is
    // built inside it.
    service();
    answerDeezerFrom(server);

    service().enrichImmediately(track.id, ChannelType::deezer);

    const auto stored = row(track.id, ChannelType::deezer);
    EXPECT_EQ(stored.status, Status::completed);
    EXPECT_EQ(stored.url, "https://www.deezer.com/track/3135556");
    EXPECT_EQ(stored.externalID, "3135556");
    EXPECT_EQ(stored.releaseYear, 2001);
    EXPECT_EQ(stored.albumTitle, "Discovery");
    EXPECT_EQ(stored.artworkURL, DeezerTestServer::sampleTrack()["album"]["cover_xl"].get<std::string>());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(EnrichmentServiceTest, EachLookupIsATraceWithTheRequestsOfItsOwnThread) {
    plintha::SentryTestServer tracking{platform::Date(std::chrono::seconds(1'700'000'000))};
    DeezerTestServer server;
    server.addTrack("GBDUW0000059", DeezerTestServer::sampleTrack());
    // A server error that no retry waits for.
    server.queueAnswers({{.status = 501}});
    const auto failing = addTrackWith(1, "GBDUW0000059");
    // The same ISRC on purpose, so both lookups send the same request and the traces differ only
    // in their outcome.
    const auto found = addTrackWith(2, "GBDUW0000059");
    service();
    answerDeezerFrom(server);

    service().enrichImmediately(failing.id, ChannelType::deezer);
    service().enrichImmediately(found.id, ChannelType::deezer);
    ASSERT_EQ(row(found.id, ChannelType::deezer).status, Status::completed);

    const auto items = tracking.sentItems();
    const auto transactions = items.equal_range("transaction");
    ASSERT_EQ(std::distance(transactions.first, transactions.second), 2);
    const auto url = server.baseUrl() + "/track/isrc:GBDUW0000059";
    std::vector<std::string> outcomes;
    for (auto item = transactions.first; item != transactions.second; ++item) {
        const auto& transaction = item->second;
        EXPECT_EQ(transaction["transaction"], "Enrich track");
        EXPECT_EQ(transaction["contexts"]["trace"]["op"], "enrich");
        EXPECT_EQ(transaction["tags"]["channel"], "deezer");
        // One span per transaction shows that each request was attached to its own lookup's trace
        // and not to the other's.
        ASSERT_EQ(transaction["spans"].size(), 1u);
        EXPECT_EQ(transaction["spans"][0]["description"], "GET " + url);
        outcomes.push_back(transaction["contexts"]["trace"]["status"].get<std::string>() + " " +
                           transaction["spans"][0]["status"].get<std::string>());
    }
    // The first word is the status of the whole lookup and the second that of its HTTP request:
    // 501 becomes "unimplemented" on the request, while the lookup is marked as an internal error.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"internal_error unimplemented", "ok ok"}));
    ASSERT_EQ(items.count("event"), 1u);
    const auto& event = items.find("event")->second;
    EXPECT_EQ(event["exception"]["values"][0]["type"], "HTTPClientError");
    EXPECT_EQ(event["contexts"]["response"]["status_code"], 501);
    // Ties the single error event to the first transaction, the failed lookup, so that the error
    // can be found from its trace.
    EXPECT_EQ(event["contexts"]["trace"]["trace_id"],
              transactions.first->second["contexts"]["trace"]["trace_id"]);
}

TEST_F(EnrichmentServiceTest, StoresASpotifyTrackFoundOverHTTP) {
    SpotifyTestServer server;
    server.setSearchItems(nlohmann::json::array({SpotifyTestServer::track("5W3cjX2J3tjhG8zb6u0qHn")}));
    {
        // Open only while the Spotify client is built, to give it the test clock. The fixture's
        // own scope does not exist yet, since service() has not been called.
        platform::DependencyScope apiScope(
            [this](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock); });
        // Must be assigned before the first service() call, which passes the client on.
        spotifyClient = SpotifyClient::live(std::make_shared<SpotifyAPI>(
            [] {
                return SpotifyClientCredentials{SpotifyTestServer::clientID, SpotifyTestServer::clientSecret};
            },
            server.hosts()));
    }
    const auto track = addTrackWith(1, "GBDUW0000059");

    service().enrichImmediately(track.id, ChannelType::spotify);

    const auto stored = row(track.id, ChannelType::spotify);
    EXPECT_EQ(stored.status, Status::completed);
    EXPECT_EQ(stored.url, "https://open.spotify.com/track/5W3cjX2J3tjhG8zb6u0qHn");
    EXPECT_EQ(stored.externalID, "5W3cjX2J3tjhG8zb6u0qHn");
    EXPECT_EQ(stored.releaseYear, 1999);
    EXPECT_EQ(stored.albumTitle, "Album");
    EXPECT_EQ(stored.artworkURL, "https://i.scdn.co/image/large");
    // Shows that the search was made by ISRC and not by artist and title.
    EXPECT_EQ(server.requests("/v1/search").at(0).query.find("q")->second, "isrc:GBDUW0000059");
}

} // namespace
} // namespace orvell
