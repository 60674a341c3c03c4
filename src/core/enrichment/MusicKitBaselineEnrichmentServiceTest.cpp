/*
 * Tests the baseline queue at two levels. The first fixture scripts the lookups and keeps storage
 * in memory, to check order, retries at other lookups, logging, stopping and authorisation. The
 * second runs the same service over a history database and an HTTP server, to check what ends up
 * stored. Time comes from a test clock: the processing task sleeps on it between tracks, and a
 * test waits for that sleeper before moving time on, so no real pause is sat out. Results come
 * back through the enrichment callback, which is the last step for a track, so tests wait for
 * hand-overs before they look at calls and stored values.
 */
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/database/Artist.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"
#include "platform/concurrency/TestClock.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/matching/CatalogStore.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using platform::UUID;
using Priority = MusicKitBaselineEnrichmentService::Priority;
using Result = std::optional<MusicKitBaselineResult>;

UUID trackID(std::uint8_t number) {
    return testing::uuid(number);
}

// A lookup's scripted answer: a result, nothing, the catalogue's "not found" or another failure.
struct Answer {
    // "nothing" and "notFound" reach the service differently, as an empty result and as an
    // exception, but both lead on to the next lookup. "failure" ends the attempt.
    enum class Kind { found, nothing, notFound, failure };
    // The default matters: a call without a scripted answer finds nothing and does not fail.
    Kind kind = Kind::nothing;
    std::string catalogID{};

    static Answer found(std::string catalogID) { return {Kind::found, std::move(catalogID)}; }
    static Answer nothing() { return {Kind::nothing}; }
    static Answer notFound() { return {Kind::notFound}; }
    static Answer failure() { return {Kind::failure}; }

    Result give() const {
        switch (kind) {
        case Kind::found:
            return MusicKitBaselineResult{.catalogID = catalogID};
        case Kind::nothing:
            return std::nullopt;
        case Kind::notFound:
            throw MusicKitBaselineEnrichmentService::CatalogNotFoundError();
        case Kind::failure:
            // Leaves the switch for the throw below it, so that every path of the function returns
            // or throws.
            break;
        }
        throw std::runtime_error("The network connection was lost.");
    }
};

// The queue over scripted lookups and a storage kept in memory; records what reached the
// catalogue, the storage and the enrichment queue.
class BaselineQueueTest : public ::testing::Test {
protected:
    BaselineQueueTest() { diagnostics.start(); }

    void addTrack(std::uint8_t number, std::optional<std::string> appleMusicID = std::nullopt,
                  std::optional<std::string> isrc = std::nullopt) {
        // The processing task of a queue built earlier may read the map at the same time.
        std::lock_guard lock(mutex);
        // Title and artist decide the text search's key: track 1 is searched as "text:Artist|Title
        // 1", which the scripted answers use.
        tracks[trackID(number)] = Track{.id = trackID(number),
                                        .isrc = std::move(isrc),
                                        .title = "Title " + std::to_string(number),
                                        .artist = "Artist",
                                        .appleMusicID = std::move(appleMusicID)};
    }

    // Can be called again to build further queues that share this fixture's records. The local
    // catalogue lookup is left out, so the lookups start with the scripted ones.
    MusicKitBaselineEnrichmentService::Configuration configuration() {
        // The kind and the key form one text such as "id:111", which serves both as the record of
        // the call and as the key of its answer.
        const auto lookup = [this](std::string kind) {
            return [this, kind](const std::string& key, std::stop_token) { return record(kind + ":" + key); };
        };
        return {
            .lookups = {.lookupByAppleMusicID = lookup("id"),
                        .lookupByISRC = lookup("isrc"),
                        .searchByText =
                            [this](const std::string& artist, const std::string& title, std::stop_token) {
                                return record("text:" + artist + "|" + title);
                            }},
            .isAuthorized = [this] { return authorized.load(); },
            .persistence = {.fetchUnenrichedTrackIDs =
                                [this] {
                                    std::lock_guard lock(mutex);
                                    // Counted before the failure is thrown, so a failed load
                                    // counts as well.
                                    ++backlogLoads;
                                    if (backlogFails) throw std::runtime_error("disk I/O error");
                                    return backlog;
                                },
                            .fetchTrack = [this](const UUID& id) -> std::optional<Track> {
                                std::lock_guard lock(mutex);
                                fetched.push_back(id);
                                // An unknown identifier gives no track instead of an error, which
                                // is how a test plays a track that has vanished.
                                if (const auto found = tracks.find(id); found != tracks.end())
                                    return found->second;
                                return std::nullopt;
                            },
                            .updateMusicKitBaseline =
                                [this](const UUID& id, const MusicKitBaselineResult& result) {
                                    std::lock_guard lock(mutex);
                                    // Thrown before anything is recorded, so a failed store leaves
                                    // no trace in `stored`.
                                    if (storageFails) throw std::runtime_error("database is locked");
                                    stored[id] = result.catalogID;
                                },
                            .markBaselineEnriched =
                                [this](const UUID& id) {
                                    std::lock_guard lock(mutex);
                                    if (storageFails) throw std::runtime_error("database is locked");
                                    marked.push_back(id);
                                },
                            .storeOwnValues = MusicKitBaselinePersistenceKey::testValue().storeOwnValues},
            .enrichmentCallback =
                [this](const UUID& id) {
                    {
                        // The lock ends before the notification, so the waiting test does not wake
                        // only to find the mutex taken.
                        std::lock_guard lock(mutex);
                        handedOn.push_back(id);
                    }
                    changed.notify_all();
                },
            .clock = clock,
            .errorHandler = errorHandler,
        };
    }

    // Runs on the processing task. The call is recorded before the answer is given, so a lookup
    // that fails appears in `calls` as well.
    Result record(const std::string& call) {
        Answer answer;
        std::function<void()> during;
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
            if (const auto found = answers.find(call); found != answers.end()) answer = found->second;
            during = duringLookup;
        }
        // Called without the mutex held, because the hook may go back into the service or use
        // fixture helpers that lock it.
        if (during) during();
        return answer.give();
    }

    // Waits (at most a guard of real time) until `count` tracks were handed to the enrichment queue.
    std::vector<UUID> handOvers(std::size_t count) {
        std::unique_lock lock(mutex);
        // If the guard runs out, the shorter list is returned and the caller's comparison fails
        // instead of the test hanging. A count of 0 returns at once.
        changed.wait_for(lock, 10s, [&] { return handedOn.size() >= count; });
        return handedOn;
    }

    // Lets the next pause of the processing task pass.
    void passPause() {
        // Time must not move before the task sleeps: an advance made too early would not end the
        // pause that begins after it.
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(1s);
    }

    std::vector<std::string> diagnosticsTexts() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.entries())
            texts.push_back(entry.text);
        return texts;
    }

    bool logged(const std::string& text) const {
        const auto texts = diagnosticsTexts();
        return std::ranges::find(texts, text) != texts.end();
    }

    std::string prefix(std::uint8_t number) const { return "[" + trackID(number).toString() + "] "; }

    plintha::ScopedDiagnosticsLog diagnostics;
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    // Atomic because the processing task reads it without the mutex while a test changes it.
    std::atomic<bool> authorized = true;

    // Taken by the scripted functions on the processing task and by the helpers that may run
    // beside it. Tests read the records without it once the task is joined or asleep.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<UUID, Track> tracks;
    std::vector<UUID> backlog;
    bool backlogFails = false;
    bool storageFails = false;
    int backlogLoads = 0;
    std::map<std::string, Answer> answers;
    // Runs in the middle of a lookup, when the track has left the queue and is in flight.
    std::function<void()> duringLookup;
    std::vector<std::string> calls;
    std::vector<UUID> fetched;
    std::map<UUID, std::string> stored;
    std::vector<UUID> marked;
    std::vector<UUID> handedOn;

    // Last: stopped before the fixture it reports to goes away.
    MusicKitBaselineEnrichmentService service{configuration()};
};

TEST_F(BaselineQueueTest, RecognisedTracksGoFirstNewestFirstAndAWaitingTrackKeepsItsPlace) {
    for (std::uint8_t number = 1; number <= 4; ++number)
        addTrack(number);
    service.enqueue(trackID(1), Priority::normal);
    service.enqueue(trackID(2), Priority::normal);
    service.enqueue(trackID(3), Priority::high);
    service.enqueue(trackID(4), Priority::high);
    // Neither this call nor the next moves a track. The queue grows as 1, then 1 2, then 3 1 2,
    // then 4 3 1 2, and stays so although the repeats name another priority.
    service.enqueue(trackID(1), Priority::high);
    service.enqueue(trackID(3), Priority::normal);
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 4);
    EXPECT_TRUE(handOvers(0).empty()) << "queuing alone starts nothing";

    service.startProcessingIfNeeded();
    // Four tracks have three pauses between them; after the last one the task ends without
    // sleeping.
    for (int pause = 0; pause < 3; ++pause)
        passPause();

    EXPECT_EQ(handOvers(4), (std::vector{trackID(4), trackID(3), trackID(1), trackID(2)}));
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 0);
}

TEST_F(BaselineQueueTest, TheTrackBeingProcessedIsNotQueuedAgain) {
    addTrack(1);
    // The track has been taken from the queue by now, so the depth is 0 and must still be 0 after
    // the attempt to queue it again.
    duringLookup = [this] {
        service.enqueue(trackID(1), Priority::high);
        EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 0);
    };
    service.enqueue(trackID(1), Priority::high);
    service.startProcessingIfNeeded();

    EXPECT_EQ(handOvers(1), std::vector{trackID(1)});
    // Joins the task, so the calls can be read without the lock. A track queued a second time
    // would show in the depth below, as stop() keeps the queue.
    service.stop();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 0);
}

TEST_F(BaselineQueueTest, EachWayOfLookingUpIsTriedUntilOneFindsTheSong) {
    // For each case: what the track carries, the scripted answers, then the calls expected in
    // order, the identifier stored, whether the track is marked, and the log line without its
    // track prefix.
    const struct {
        std::string name;
        std::optional<std::string> appleMusicID;
        std::optional<std::string> isrc;
        std::map<std::string, Answer> answers;
        std::vector<std::string> calls;
        std::optional<std::string> stored;
        bool marked;
        std::string line;
    } cases[] = {
        {"found by identifier",
         "111",
         "GBAAA",
         {{"id:111", Answer::found("111")}},
         {"id:111"},
         "111",
         false,
         "MusicKit baseline enriched: 111"},
        {"identifier unknown, found by ISRC",
         "111",
         "GBAAA",
         {{"id:111", Answer::nothing()}, {"isrc:GBAAA", Answer::found("222")}},
         {"id:111", "isrc:GBAAA"},
         "222",
         false,
         "MusicKit baseline enriched: 222"},
        {"not found twice, found by text",
         "111",
         "GBAAA",
         {{"id:111", Answer::notFound()},
          {"isrc:GBAAA", Answer::notFound()},
          {"text:Artist|Title 1", Answer::found("333")}},
         {"id:111", "isrc:GBAAA", "text:Artist|Title 1"},
         "333",
         false,
         "MusicKit baseline enriched: 333"},
        {"neither identifier: text only",
         std::nullopt,
         std::nullopt,
         {{"text:Artist|Title 1", Answer::found("444")}},
         {"text:Artist|Title 1"},
         "444",
         false,
         "MusicKit baseline enriched: 444"},
        {"nothing anywhere",
         "111",
         std::nullopt,
         {{"id:111", Answer::notFound()}},
         {"id:111", "text:Artist|Title 1"},
         std::nullopt,
         true,
         "No MusicKit match found, marked as tried"},
        {"connection lost ends the attempt",
         "111",
         "GBAAA",
         {{"id:111", Answer::failure()}},
         {"id:111"},
         std::nullopt,
         false,
         "🟡 MusicKit baseline enrichment failed: The network connection was lost."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new queue for each case over the fixture's shared records; the fixture's own service
        // stays idle in this test.
        MusicKitBaselineEnrichmentService queue(configuration());
        {
            // Removes what the previous case left behind. Without it, handOvers(1) would return at
            // once with the old hand-over.
            std::lock_guard lock(mutex);
            calls.clear();
            stored.clear();
            marked.clear();
            handedOn.clear();
            answers = testCase.answers;
        }
        addTrack(1, testCase.appleMusicID, testCase.isrc);

        queue.enqueue(trackID(1), Priority::high);
        queue.startProcessingIfNeeded();

        EXPECT_EQ(handOvers(1), std::vector{trackID(1)});
        // The callback has run, but the task may not have ended yet; after the join the records
        // can be read without the lock.
        queue.stop();
        EXPECT_EQ(calls, testCase.calls);
        EXPECT_EQ(stored.contains(trackID(1)) ? std::optional(stored[trackID(1)]) : std::nullopt,
                  testCase.stored);
        EXPECT_EQ(!marked.empty(), testCase.marked);
        // The coloured mark takes four bytes in UTF-8 and its space one, so substr(5) cuts both
        // off and the track prefix goes between mark and message.
        const auto line = testCase.line.starts_with("🟡 ") ? "🟡 " + prefix(1) + testCase.line.substr(5)
                                                             : prefix(1) + testCase.line;
        EXPECT_TRUE(logged(line)) << line;
    }
}

TEST_F(BaselineQueueTest, AMissingTrackIsHandedOnWithoutLookupOrMark) {
    // Track 7 was never added, so the storage returns nothing for it.
    service.enqueue(trackID(7), Priority::high);
    service.startProcessingIfNeeded();

    EXPECT_EQ(handOvers(1), std::vector{trackID(7)});
    service.stop();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(marked.empty());
    // A missing track is passed over in silence: no log line may carry its identifier.
    for (const auto& text : diagnosticsTexts())
        EXPECT_EQ(text.find(trackID(7).toString()), std::string::npos) << text;
}

TEST_F(BaselineQueueTest, AFailedStoreIsLoggedAndTheTrackStillHandedOn) {
    addTrack(1, "111");
    // The lookup succeeds, so the failure logged below can only come from storing.
    answers["id:111"] = Answer::found("111");
    storageFails = true;
    service.enqueue(trackID(1), Priority::high);
    service.startProcessingIfNeeded();

    EXPECT_EQ(handOvers(1), std::vector{trackID(1)});
    service.stop();
    EXPECT_TRUE(logged("🟡 " + prefix(1) + "MusicKit baseline enrichment failed: database is locked"));
    const auto systemLog = diagnostics.systemLogEntries();
    // The system log gets the same message without the coloured mark, as the level and the
    // category are fields of their own there.
    EXPECT_TRUE(std::ranges::any_of(systemLog, [&](const platform::SystemLogEntry& entry) {
        return entry.level == platform::SystemLogLevel::error &&
               entry.category == MusicKitBaselineEnrichmentService::category &&
               entry.message == prefix(1) + "MusicKit baseline enrichment failed: database is locked";
    }));
}

TEST_F(BaselineQueueTest, StartQueuesTheBacklogInItsOrderOnceAndProcessesIt) {
    addTrack(1);
    addTrack(2);
    addTrack(3);
    // Deliberately not in numerical order, so that keeping the given order can be told from
    // sorting.
    backlog = {trackID(2), trackID(1)};
    // Queued before the start, so it stands ahead of the backlog, which is added at the back.
    service.enqueue(trackID(3), Priority::high);

    service.start();
    // The service runs already, so this call must neither load the backlog again nor log a second
    // starting line.
    service.start();
    passPause();
    passPause();

    EXPECT_EQ(handOvers(3), (std::vector{trackID(3), trackID(2), trackID(1)}));
    EXPECT_EQ(backlogLoads, 1);
    const auto texts = diagnosticsTexts();
    EXPECT_EQ(std::ranges::count(texts, "Starting MusicKitBaselineEnrichmentService"), 1);
    // The line counts the loaded backlog alone; track 3, queued by hand, is not part of the two.
    EXPECT_EQ(std::ranges::count(texts, "Loaded 2 unenriched tracks for backlog"), 1);
}

TEST_F(BaselineQueueTest, AnEmptyBacklogLogsNoBacklogLine) {
    service.start();
    service.stop();

    // The whole log is compared, so any further line fails the test, whether or not the task had
    // ended by itself before stop().
    EXPECT_EQ(diagnosticsTexts(), (std::vector<std::string>{"Starting MusicKitBaselineEnrichmentService",
                                                            "Stopping MusicKitBaselineEnrichmentService"}));
}

TEST_F(BaselineQueueTest, ABacklogThatCannotBeLoadedIsReportedAndRecognitionsAreStillProcessed) {
    addTrack(1);
    backlogFails = true;

    service.start();
    service.enqueue(trackID(1), Priority::high);
    // start() has launched a task that may or may not have ended on the empty queue. This call
    // covers both: it starts a new task or leaves the running one to find the track.
    service.startProcessingIfNeeded();

    EXPECT_EQ(handOvers(1), std::vector{trackID(1)});
    EXPECT_TRUE(logged("🟡 Failed to load unenriched backlog: disk I/O error"));
    const auto reports = errorHandler->reports();
    // The failure is reported once, along with the name of the operation; the later recognition
    // adds no report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, "disk I/O error");
    EXPECT_EQ(reports[0].metadata.at("operation"), "fetchUnenrichedTrackIDs");
}

TEST_F(BaselineQueueTest, StopKeepsTheQueueAndALaterRecognitionGoesOnWithIt) {
    for (std::uint8_t number = 1; number <= 3; ++number)
        addTrack(number);
    service.enqueue(trackID(1), Priority::normal);
    service.enqueue(trackID(2), Priority::normal);
    service.startProcessingIfNeeded();
    EXPECT_EQ(handOvers(1), std::vector{trackID(1)});
    // Makes sure the task sits in the pause after track 1, so that the stop hits a pause and not a
    // lookup.
    ASSERT_TRUE(clock->waitForSleepers(1));

    service.stop();
    // Track 2 still waits. The stop must also have ended the sleep, since it joins the task and
    // the test clock does not move by itself.
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 1);
    EXPECT_EQ(clock->sleeperCount(), 0u);

    // The queue is now 3, 2, so the new recognition overtakes the track kept from before the stop.
    service.enqueue(trackID(3), Priority::high);
    service.startProcessingIfNeeded();
    // One pause only, between 3 and 2: the new task begins with its first track straight away.
    passPause();
    EXPECT_EQ(handOvers(3), (std::vector{trackID(1), trackID(3), trackID(2)}));
}

TEST_F(BaselineQueueTest, NothingLeavesTheQueueUntilTheCatalogueIsAuthorised) {
    addTrack(1);
    addTrack(2);
    authorized = false;
    service.enqueue(trackID(1), Priority::normal);
    service.enqueue(trackID(2), Priority::normal);
    service.startProcessingIfNeeded();

    // These pauses separate looks at the authorisation, not tracks. After two of them the task
    // must be asleep again with both tracks still queued.
    passPause();
    passPause();
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Even reading the track from storage has to wait for the authorisation. The task is asleep
    // here, so the record can be read without the lock.
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 2);

    authorized = true;
    // The first pause ends the wait for authorisation and lets track 1 through; the second lies
    // between the two tracks.
    passPause();
    passPause();
    EXPECT_EQ(handOvers(2), (std::vector{trackID(1), trackID(2)}));
}

TEST_F(BaselineQueueTest, TheRecognitionClientQueuesWhileTheQueueLives) {
    auto queue = std::make_shared<MusicKitBaselineEnrichmentService>(configuration());
    // The client gets a weak pointer, so `queue` stays the only owner and the reset below really
    // destroys the service.
    const auto recognition = MusicKitBaselineEnrichmentService::client(queue);

    recognition.enqueue(trackID(1), MusicKitBaselineEnrichmentPriority::high);
    recognition.enqueue(trackID(2), MusicKitBaselineEnrichmentPriority::normal);
    // The repeat does not count, which is why the depth is 2 and not 3.
    recognition.enqueue(trackID(1), MusicKitBaselineEnrichmentPriority::high);

    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 2);
    queue.reset();
    recognition.enqueue(trackID(3), MusicKitBaselineEnrichmentPriority::high);
    recognition.startProcessingIfNeeded();
    // Still 2, because the depth is the value last written and destroying a queue writes none. A
    // third track accepted after the reset would have changed it.
    EXPECT_EQ(MusicKitBaselineEnrichmentService::queueDepth(), 2);
}

// The whole step over a history database file and a catalogue server on this machine.
class BaselineCatalogueTest : public testing::PersistenceTest {
protected:
    void SetUp() override {
        // The identifier asked for picks the answer: "404" and "500" give those statuses, and any
        // other gets the same song from the album "Mezzanine", whatever its number.
        server.server().Get("/lookup", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_param_value("id") == "404") {
                response.status = 404;
                return;
            }
            if (request.get_param_value("id") == "500") {
                response.status = 500;
                return;
            }
            response.set_content(
                R"({"results": [{"wrapperType": "track", "kind": "song", "trackId": 1440857781,
                    "artistId": 657515, "artistName": "Massive Attack", "collectionName": "Mezzanine",
                    "releaseDate": "1998-04-20T07:00:00Z", "trackTimeMillis": 330000}]})",
                "application/json");
        });
        server.server().Get("/search", [](const httplib::Request& request, httplib::Response& response) {
            // The best hit is not always the song: only one with the track's title and artist counts.
            const bool known = request.get_param_value("term") == "Portishead Roads";
            // The right song stands second and differs in case and accent, so both the filter and
            // the comparison are put to use. Other terms get a stranger's song instead of an empty
            // list. The first raw string needs its own delimiter because "Roads (Live)" contains
            // the characters that would end a plain one.
            response.set_content(
                known ? R"json({"results": [{"wrapperType": "track", "kind": "song", "trackId": 6,
                                             "trackName": "Roads (Live)", "artistName": "Portishead",
                                             "collectionName": "Roseland NYC Live"},
                                            {"wrapperType": "track", "kind": "song", "trackId": 7,
                                             "trackName": "ROADS", "artistName": "Pörtishead",
                                             "collectionName": "Dummy"}]})json"
                      : R"({"results": [{"wrapperType": "track", "kind": "song", "trackId": 8,
                                             "trackName": "Something", "artistName": "Somebody",
                                             "collectionName": "Not This One"}]})",
                "application/json");
        });
    }

    Track addCatalogueTrack(std::uint8_t number, std::string artist, std::string title,
                            std::optional<std::string> appleMusicID,
                            std::optional<std::string> shazamID = {}) {
        // A higher number means heard one second earlier. The first test expects the tracks handed
        // on in the order of their numbers, which is the latest heard first.
        Track track{.id = recordID(number),
                    .shazamID = std::move(shazamID),
                    .isrc = "GB" + std::to_string(number),
                    .title = std::move(title),
                    .artist = std::move(artist),
                    .appleMusicID = std::move(appleMusicID),
                    .firstHeardAt = testing::date(nowMilliseconds - number * 1000)};
        database.insert(track);
        return track;
    }

    // Runs the queue over the catalogue server and `localCatalog` until `count` tracks are handed
    // on; the tracks in the order handed on.
    std::vector<UUID> enrichAll(const std::filesystem::path& localCatalog, std::size_t count) {
        const auto clock = std::make_shared<platform::TestClock>();
        // These are declared before the service because its callback refers to them: the service
        // is destroyed first, and its task joined, while they still exist.
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<UUID> handedOn;
        MusicKitBaselineEnrichmentService service({
            .lookups = MusicKitBaselineEnrichmentService::catalogLookups(
                ITunesCatalogClient::live(server.baseUrl()), localCatalog),
            .isAuthorized = [] { return true; },
            .persistence = persistence,
            .enrichmentCallback =
                [&](const UUID& id) {
                    std::lock_guard lock(mutex);
                    handedOn.push_back(id);
                    changed.notify_all();
                },
            .clock = clock,
            .errorHandler = std::make_shared<plintha::RecordingErrorHandler>(),
        });
        // The tracks are not queued by hand; they come from the database as the backlog of tracks
        // not yet tried.
        service.start();
        // Six tracks need five pauses. Writing pause + 1 < count instead of subtracting keeps a
        // count of 0 from wrapping round to a huge number.
        for (std::size_t pause = 0; pause + 1 < count; ++pause) {
            // No sleeper means that the task ended early or is stuck. The loop gives up, and the
            // tracks handed on so far are returned for the caller to compare.
            if (!clock->waitForSleepers(1)) break;
            clock->advance(1s);
        }
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return handedOn.size() == count; });
        return handedOn;
    }

    // Opens and closes the file for each item, so no store of the test is open when the service
    // reads it.
    void addToCatalog(const std::filesystem::path& catalog, const platform::CatalogItem& item) {
        platform::CatalogStore store(catalog);
        // The counter gives each item a fingerprint of its own: 1, 2, 3 and so on.
        store.add(item, std::vector<std::uint32_t>{++fingerprints});
    }

    ClientTestEnvironment environment;
    // Works on the same database as the fixture's `database`, so rows inserted there are seen here
    // and the other way round.
    MusicKitBaselinePersistence persistence = MusicKitBaselinePersistence::live(database.queue());
    platform::TemporaryDirectory directory{"baseline-catalogue"};
    platform::TestHttpServer server;
    plintha::ScopedDiagnosticsLog diagnostics;
    std::uint32_t fingerprints = 0;
};

TEST_F(BaselineCatalogueTest, EveryTrackIsLookedUpStoredOrMarkedAndHandedOn) {
    diagnostics.start();
    const auto found = addCatalogueTrack(1, "Massive Attack", "Teardrop", "1440857781");
    // The identifier is answered with 404 and there is no lookup by ISRC, so this track gets as
    // far as the text search.
    const auto byText = addCatalogueTrack(2, "Portishead", "Roads", "404");
    // Without an identifier it goes to the text search, whose only hit is another song, so it ends
    // marked and without an album.
    const auto unknown = addCatalogueTrack(3, "Nobody", "Nothing", std::nullopt);
    // A server error ends the attempt, so no text search follows and the track stays untried.
    const auto failing = addCatalogueTrack(4, "Tricky", "Overcome", "500");
    // Tracks recognised from the user's own catalogue, whose files' tags are asked first.
    const auto localCatalog = directory.path() / "catalog.sqlite";
    {
        // The block closes the store before the service opens the same file.
        platform::CatalogStore store(localCatalog);
        // Album and date are both given, so the service asks the music catalogue nothing for this
        // track.
        platform::CatalogItem own{"own-1", "Own", "Band", {}};
        own.details.albumTitle = "Own Album";
        own.details.releaseDate = "2020-02-02";
        own.details.duration = 200;
        own.details.artworkURL = "file:///data/orvell/artwork/own.png";
        store.add(own, std::vector<std::uint32_t>{1});
        platform::CatalogItem tagged{"own-2", "Teardrop", "Massive Attack", {}};
        // An album alone is not enough: the date, the duration and the artists have to come from
        // the music catalogue.
        tagged.details.albumTitle = "Tagged Album";
        store.add(tagged, std::vector<std::uint32_t>{2});
    }
    const auto fromTags = addCatalogueTrack(5, "Band", "Own", std::nullopt, "own-1");
    const auto tagsAndCatalogue = addCatalogueTrack(6, "Massive Attack", "Teardrop", "1440857781", "own-2");

    EXPECT_EQ(enrichAll(localCatalog, 6),
              (std::vector{found.id, byText.id, unknown.id, failing.id, fromTags.id, tagsAndCatalogue.id}));

    const auto stored = persistence.fetchTrack(found.id).value();
    EXPECT_EQ(stored.albumTitle, "Mezzanine");
    EXPECT_EQ(stored.firstReleaseDate, "1998-04-20");
    // The server's 330000 milliseconds are stored as 330 seconds, and the time of day is cut from
    // the release date above.
    EXPECT_EQ(stored.duration, 330);
    // Tracks 1 and 6 both bring this artist, yet one row is stored. The text search and the local
    // catalogue contribute none.
    EXPECT_EQ(database.fetchAll<Artist>(),
              (std::vector{Artist{.artistID = "657515", .name = "Massive Attack"}}));
    EXPECT_EQ(persistence.fetchTrack(byText.id)->albumTitle, "Dummy");
    // The mark is the test's fixed time, which shows that the track counts as tried although
    // nothing was found.
    EXPECT_EQ(persistence.fetchTrack(unknown.id)->baselineEnrichedAt, now);
    EXPECT_EQ(persistence.fetchTrack(unknown.id)->albumTitle, std::nullopt)
        << "a hit of another song is no match";
    const auto ownTrack = persistence.fetchTrack(fromTags.id).value();
    EXPECT_EQ(ownTrack.albumTitle, "Own Album");
    EXPECT_EQ(ownTrack.firstReleaseDate, "2020-02-02");
    EXPECT_EQ(ownTrack.duration, 200);
    EXPECT_EQ(ownTrack.artworkURL, "file:///data/orvell/artwork/own.png") << "the cover from the file's tags";
    const auto filledIn = persistence.fetchTrack(tagsAndCatalogue.id).value();
    EXPECT_EQ(filledIn.albumTitle, "Tagged Album") << "the user's own tags come first";
    EXPECT_EQ(filledIn.firstReleaseDate, "1998-04-20") << "the music catalogue fills in what they lack";
    EXPECT_EQ(filledIn.duration, 330);
    // The other five are done, by a stored result or by a mark; the failed one alone comes back
    // with the next backlog.
    EXPECT_EQ(persistence.fetchUnenrichedTrackIDs(), std::vector{failing.id});

    std::vector<std::string> searched;
    // Only tracks 2 and 3 may appear: 1 and 6 were found by identifier, 5 by its tags, and 4
    // failed before its search.
    for (const auto& request : server.requests())
        if (request.path == "/search") searched.push_back(request.query.find("term")->second);
    EXPECT_EQ(searched, (std::vector<std::string>{"Portishead Roads", "Nobody Nothing"}))
        << "the ISRC has no request of its own: the text search stands in";
}

TEST_F(BaselineCatalogueTest, TheUsersOwnAlbumAndYearOutliveAFailedOrPartialLookup) {
    const auto localCatalog = directory.path() / "catalog.sqlite";
    // An absent album or date stands for a file whose tags lack it. Title and artist are the same
    // throughout because these items are found by identifier.
    const auto tagged = [&](std::string id, std::optional<std::string> album,
                            std::optional<std::string> date) {
        platform::CatalogItem item{std::move(id), "Title", "Band", {}};
        item.details.albumTitle = std::move(album);
        item.details.releaseDate = std::move(date);
        addToCatalog(localCatalog, item);
    };
    // The three items cover complete tags, where a bare year counts as a date, an album without a
    // date, and a date without an album.
    tagged("year-only", "Tagged Album", "2016");
    tagged("failing", "Tagged Album", std::nullopt);
    tagged("partial", std::nullopt, "2016");
    const auto yearOnly = addCatalogueTrack(1, "Band", "Title", "1440857781", "year-only");
    // The album is known but the date is not, so the music catalogue is asked and answers 500.
    const auto failing = addCatalogueTrack(2, "Band", "Title", "500", "failing");
    const auto partial = addCatalogueTrack(3, "Band", "Title", "1440857781", "partial");
    // A track the user brought in with an import, which knows its album and year already.
    auto imported = addCatalogueTrack(4, "Band", "Title", "1440857781");
    imported.albumTitle = "Imported Album";
    imported.firstReleaseDate = "2001";
    // The track was inserted without these values, so the change has to be written before the
    // queue reads it.
    database.queue().write([&](platform::Database& db) { updateRecord(db, imported); });

    enrichAll(localCatalog, 4);

    // Reads the row again, since the local track objects still hold the values from before the
    // lookup.
    const auto stored = [&](const Track& track) { return persistence.fetchTrack(track.id).value(); };
    EXPECT_EQ(stored(yearOnly).albumTitle, "Tagged Album");
    EXPECT_EQ(stored(yearOnly).firstReleaseDate, "2016") << "a year alone is the release year";
    EXPECT_EQ(stored(yearOnly).releaseYear(), 2016);
    // The lookup threw, so this value was stored by the separate step that keeps the tags' values
    // after a failure.
    EXPECT_EQ(stored(failing).albumTitle, "Tagged Album") << "kept through a failed lookup";
    EXPECT_EQ(stored(partial).albumTitle, "Mezzanine") << "the catalogue fills in the missing album";
    EXPECT_EQ(stored(partial).firstReleaseDate, "2016") << "but not over the tags' year";
    EXPECT_EQ(stored(imported).albumTitle, "Imported Album");
    // This track has no Shazam identifier and so no tags to ask: its album and year are protected
    // by what the row itself held.
    EXPECT_EQ(stored(imported).firstReleaseDate, "2001");
    EXPECT_EQ(stored(imported).duration, 330) << "what the track lacked comes from the catalogue";
    // Storing the tags' album did not mark the track as tried, so it remains in the backlog while
    // the other three have left it.
    EXPECT_EQ(persistence.fetchUnenrichedTrackIDs(), std::vector{failing.id})
        << "the failed lookup is tried again later";
}

} // namespace
} // namespace orvell
