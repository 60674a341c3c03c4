/*
 * Exercises the mirror against a real SQLite store and a records database, with a wrapper around
 * the live reader that records the bound of each read, can hold a read, and replaces the change
 * stream with one the test fires by hand. The mirror works on its own tasks, so tests wait on the
 * wrapper's counters: once the observation asks for its next element, the synchronisation before
 * it has ended and its results can be checked. Results are read from the stored mark, the imported
 * recognition IDs, the recorded bounds and the log.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryMirrorService.h"

#include "core/database/ListenEvent.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::ShazamLibraryTestStore;
using testing::ShazamStoreRow;

// Upper limit for each wait on another thread, so that a mirror that hangs fails the test instead
// of blocking the run.
constexpr auto guard = 10s;

// Each key gives its own recognition, song and date, so rows are never duplicates of one another:
// row(6) is "recognition-6" and "song-6", dated one second after row(5).
ShazamStoreRow row(std::int64_t pk) {
    return {.pk = pk,
            .recognitionID = "recognition-" + std::to_string(pk),
            .shazamKey = "song-" + std::to_string(pk),
            .title = "Song",
            .subtitle = "Artist",
            .date = 721'692'800.0 + static_cast<double>(pk)};
}

// What the mirror asks of the library, with hooks to hold a read and to know when the
// observation has finished one synchronisation and waits for the next change.
class ObservedLibrary {
public:
    explicit ObservedLibrary(ShazamLibraryReader inner) : inner_(std::move(inner)) {}

    // The callbacks hold a pointer to this object, so it must stay in place and outlive the mirror
    // that gets the reader.
    ShazamLibraryReader reader() {
        return {.snapshot = [this](std::optional<std::int64_t> since) { return snapshot(since); },
                .changes = [this] { return changes(); }};
    }

    // Snapshots wait while held, after they have been counted.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // The elements of the stream that changes() gives; ignored when the stream is the inner one.
    void fire() {
        std::lock_guard lock(mutex_);
        // Before changes() has made a channel there is nothing to send to and the call is lost, so
        // tests wait for the first request before they fire.
        if (elements_) elements_->send({});
    }
    // Affects streams opened afterwards, so it is called before the mirror starts.
    void finishStreamsAtOnce() {
        std::lock_guard lock(mutex_);
        finishAtOnce_ = true;
    }

    // Counts reads that have begun, including one that is being held.
    bool waitForSnapshots(std::size_t count) {
        return waitFor([&] { return bounds_.size() >= count; });
    }
    // The observation asks for its `count`th element once the synchronisations before have ended.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = guard) {
        // Request 1 comes when the observation starts, request 2 once the first change has been
        // synchronised, and so on.
        return waitFor([&] { return requests_ >= count; }, timeout);
    }
    bool waitForStreams(int count) {
        return waitFor([&] { return streams_ >= count; });
    }

    std::vector<std::optional<std::int64_t>> bounds() const {
        std::lock_guard lock(mutex_);
        return bounds_;
    }
    int streams() const {
        std::lock_guard lock(mutex_);
        return streams_;
    }

    // Set before the start, since changes() reads it on the observation's task. When true,
    // elements come from the live reader and fire() has no effect.
    bool useInnerChanges = false;

private:
    template <class Predicate>
    bool waitFor(Predicate predicate, std::chrono::milliseconds timeout = guard) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, predicate);
    }

    ShazamLibrarySnapshot snapshot(std::optional<std::int64_t> since) {
        {
            std::unique_lock lock(mutex_);
            // Recorded and announced before the wait, so that waitForSnapshots() can return while
            // the read is still held.
            bounds_.push_back(since);
            changed_.notify_all();
            // Gives up the mutex while waiting, which lets release() in; after the guard time the
            // read goes on even if it is still held.
            changed_.wait_for(lock, guard, [this] { return !held_; });
        }
        // Read without the lock, so the test can use the counters meanwhile.
        return inner_.snapshot(since);
    }

    ShazamLibraryChanges changes() {
        std::lock_guard lock(mutex_);
        ++streams_;
        changed_.notify_all();
        if (finishAtOnce_) return ShazamLibraryChanges::finished();
        // Shared because both callbacks below use the same inner stream, one to wait on it and the
        // other to finish it.
        auto source = useInnerChanges ? std::make_shared<ShazamLibraryChanges>(inner_.changes())
                                      : std::shared_ptr<ShazamLibraryChanges>();
        elements_ = std::make_shared<platform::AsyncChannel<std::monostate>>();
        return ShazamLibraryChanges(
            [this, source, elements = elements_](std::stop_token stop) {
                {
                    std::lock_guard lock(mutex_);
                    // Counted before waiting for the element, which makes the count mean that the
                    // observation is idle again.
                    ++requests_;
                }
                changed_.notify_all();
                // Waits outside the lock; otherwise fire() could not get the mutex to send the
                // element.
                return source ? source->next(stop) : elements->next(stop);
            },
            [source] {
                if (source) source->finish();
            });
    }

    ShazamLibraryReader inner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::int64_t>> bounds_;
    bool held_ = false;
    bool finishAtOnce_ = false;
    int streams_ = 0;
    int requests_ = 0;
    std::shared_ptr<platform::AsyncChannel<std::monostate>> elements_;
};

class ShazamLibraryMirrorServiceTest : public ::testing::Test {
protected:
    // The setting is on and the store has three rows with a gap in the keys, so a first
    // synchronisation gives three listens and a mark of 5, the highest key rather than the count.
    ShazamLibraryMirrorServiceTest() {
        diagnostics.start();
        defaults->set(ShazamLibraryMirrorService::mirrorSettingKey, true);
        for (const auto pk : {1, 2, 5})
            store.insert(row(pk));
    }

    // Is nullopt until a synchronisation has moved the mark.
    std::optional<std::int64_t> mark() const {
        return defaults->integerValue(ShazamLibraryMirrorService::highWaterMarkKey);
    }

    std::vector<std::string> importedIDs() {
        std::vector<std::string> identifiers;
        for (const auto& listen : database.fetchAll<ListenEvent>())
            identifiers.push_back(listen.sourceRecognitionID.value_or("<nil>"));
        // Sorted so that expectations don't depend on the order in which the listens are fetched.
        std::ranges::sort(identifiers);
        return identifiers;
    }

    std::vector<std::string> mirrorLog() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics.entries()) {
            // Matches anywhere in the text, because warnings have a symbol in front of the
            // message.
            if (entry.text.find("Mirror sync") != std::string::npos) texts.push_back(entry.text);
        }
        return texts;
    }

    // Fires one change and waits until its synchronisation has ended.
    void change(int request) {
        // The caller passes the number of changes fired so far plus one, as the first request was
        // made before any change.
        library.fire();
        ASSERT_TRUE(library.waitForRequests(request));
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    platform::TemporaryDirectory folder{"shazam-mirror"};
    platform::TemporaryDirectory snapshots{"shazam-mirror-snapshots"};
    ShazamLibraryTestStore store{folder.path() / "ShazamLibrary.sqlite"};
    testing::RecordsTestDatabase database;
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    ShazamLibraryImporter importer{database.queue(), platform::UUIDGenerator::incrementing(),
                                   [](ListenSource) { return std::vector<ChannelInstanceID>{}; },
                                   errorHandler};
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    ObservedLibrary library{ShazamLibraryReader::live(store.file())};
    // Declared last and so destroyed first: its destructor joins the tasks that still use the
    // importer, the library and the defaults.
    ShazamLibraryMirrorService mirror{importer, library.reader(), defaults};
};

TEST_F(ShazamLibraryMirrorServiceTest, SettingOffReadsNothing) {
    defaults->set(ShazamLibraryMirrorService::mirrorSettingKey, false);

    mirror.startIfEnabled();

    EXPECT_TRUE(library.bounds().empty());
    EXPECT_EQ(library.streams(), 0);
}

// The first read has no bound and brings keys 1, 2 and 5. The read after the change starts above 5
// and brings only row 6, which the two recorded bounds and the two log lines confirm.
TEST_F(ShazamLibraryMirrorServiceTest, FirstStartImportsTheLibraryThenOnlyWhatIsAddedAfterEachChange) {
    mirror.startIfEnabled();

    EXPECT_EQ(importedIDs(), (std::vector<std::string>{"recognition-1", "recognition-2", "recognition-5"}));
    EXPECT_EQ(mark(), 5);
    ASSERT_TRUE(library.waitForRequests(1));

    store.insert(row(6));
    change(2);

    EXPECT_EQ(importedIDs().size(), 4U);
    EXPECT_EQ(mark(), 6);
    EXPECT_EQ(library.bounds(), (std::vector<std::optional<std::int64_t>>{std::nullopt, 5}));
    EXPECT_EQ(mirrorLog(),
              (std::vector<std::string>{
                  "Mirror sync ingested new entries: tracksAdded=3, listensAdded=3, skipped=0",
                  "Mirror sync ingested new entries: tracksAdded=1, listensAdded=1, skipped=0"}));
}

TEST_F(ShazamLibraryMirrorServiceTest, ChangeWithoutNewRowsKeepsTheMarkAndLogsNothing) {
    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForRequests(1));

    change(2);

    EXPECT_EQ(mark(), 5);
    // The one line is from the first import; an empty snapshot returns before anything is logged.
    EXPECT_EQ(mirrorLog().size(), 1U);
}

// Row 7 gives no entry, yet the snapshot reports it as the highest key, so the mark goes from 5 to
// 7 with still three listens. The second change shows that the next read really starts at 7.
TEST_F(ShazamLibraryMirrorServiceTest, MarkMovesPastARowWithoutDate) {
    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForRequests(1));

    store.insert({.pk = 7, .recognitionID = "undated"});
    change(2);
    change(3);

    EXPECT_EQ(importedIDs().size(), 3U);
    EXPECT_EQ(mark(), 7);
    EXPECT_EQ(library.bounds().back(), 7);
}

// Row 8 is stored and row 9 refused, so there are four listens while the mark stays at 5. The next
// change reads both again: 8 is skipped as a duplicate, 9 is added, and the mark moves to 9.
TEST_F(ShazamLibraryMirrorServiceTest, FailedEntryKeepsTheMarkAndIsTriedAgainOnTheNextChange) {
    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForRequests(1));
    testing::refuseListenOf(database.queue(), "recognition-9");
    store.insert(row(8));
    store.insert(row(9));

    change(2);

    EXPECT_EQ(mark(), 5);
    EXPECT_EQ(importedIDs().size(), 4U);
    EXPECT_EQ(mirrorLog().back(),
              "🟡 Mirror sync had 1 failed item(s); leaving HWM unchanged so the next fire retries");

    testing::acceptAllListens(database.queue());
    change(3);

    EXPECT_EQ(mark(), 9);
    EXPECT_EQ(importedIDs().size(), 5U);
    EXPECT_EQ(mirrorLog().back(),
              "Mirror sync ingested new entries: tracksAdded=1, listensAdded=1, skipped=1");
}

TEST_F(ShazamLibraryMirrorServiceTest, FailedSnapshotIsLoggedAndTheObservationGoesOn) {
    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForRequests(1));
    // Takes away a column the reader requires, so the snapshot throws inside runSync(), which logs
    // the error and returns to the observation.
    store.execute("ALTER TABLE ZSHTRACKMO DROP COLUMN ZGENRES");

    change(2);

    EXPECT_EQ(mark(), 5);
    const std::string failure =
        "Mirror sync failed: The Shazam library schema is missing expected columns (ZGENRES). This usually "
        "means the library was written in a newer format — file a bug if this keeps happening.";
    EXPECT_EQ(mirrorLog().back(), "🟡 " + failure);
    const auto systemLog = diagnostics.systemLogEntries();
    // The system log has the message without the symbol that the diagnostics text carries.
    const auto line = std::ranges::find(systemLog, failure, &platform::SystemLogEntry::message);
    ASSERT_NE(line, systemLog.end());
    EXPECT_EQ(line->category, "ShazamLibraryMirrorService");
    EXPECT_EQ(line->level, platform::SystemLogLevel::error);

    // With the column back the next change succeeds, which shows that the observation outlived the
    // failure.
    store.execute("ALTER TABLE ZSHTRACKMO ADD COLUMN ZGENRES BLOB");
    store.insert(row(6));
    change(3);
    EXPECT_EQ(mark(), 6);
}

// The stop arrives while the read is held. Once released, runSync() sees the request after its
// read and returns without importing, and the start finds its task taken away and opens no stream.
TEST_F(ShazamLibraryMirrorServiceTest, StopDuringTheFirstSynchronisationStartsNoObservation) {
    library.hold();
    auto start = std::async(std::launch::async, [this] { mirror.startIfEnabled(); });
    ASSERT_TRUE(library.waitForSnapshots(1));

    mirror.stop();
    library.release();
    ASSERT_EQ(start.wait_for(guard), std::future_status::ready);

    EXPECT_EQ(library.streams(), 0);
    EXPECT_TRUE(importedIDs().empty());
    EXPECT_EQ(mark(), std::nullopt);

    // A stopped start leaves no state behind: this one joins the cancelled task and then imports
    // the three rows.
    mirror.startIfEnabled();
    EXPECT_EQ(importedIDs().size(), 3U);
    EXPECT_TRUE(library.waitForRequests(1));
}

TEST_F(ShazamLibraryMirrorServiceTest, StartWhileStartingReturnsAtOnce) {
    library.hold();
    auto first = std::async(std::launch::async, [this] { mirror.startIfEnabled(); });
    ASSERT_TRUE(library.waitForSnapshots(1));

    auto second = std::async(std::launch::async, [this] { mirror.startIfEnabled(); });
    // Returns although the first start is still held in its read; it neither waits for that start
    // nor reads the library itself.
    EXPECT_EQ(second.wait_for(guard), std::future_status::ready);

    library.release();
    ASSERT_EQ(first.wait_for(guard), std::future_status::ready);
    EXPECT_EQ(library.bounds().size(), 1U);
    EXPECT_TRUE(library.waitForRequests(1));
    // One read and one stream show that the second call added no work of its own.
    EXPECT_EQ(library.streams(), 1);
}

// The start made after the stop returns at once but leaves a restart request, which the first call
// serves with another pass of its loop. Hence two reads, one abandoned and one imported, and a
// single stream from the second pass.
TEST_F(ShazamLibraryMirrorServiceTest, StartAfterAStopWhileStartingStartsAgainOnceTheStoppedStartHasEnded) {
    library.hold();
    auto first = std::async(std::launch::async, [this] { mirror.startIfEnabled(); });
    ASSERT_TRUE(library.waitForSnapshots(1));
    mirror.stop();
    mirror.startIfEnabled();

    library.release();
    ASSERT_EQ(first.wait_for(guard), std::future_status::ready);

    EXPECT_EQ(library.bounds().size(), 2U);
    EXPECT_EQ(importedIDs().size(), 3U);
    EXPECT_TRUE(library.waitForRequests(1));
    EXPECT_EQ(library.streams(), 1);
}

// The mark is kept in the defaults, not in the running mirror, so row 6, added while it was off,
// is found by a read above 5 and the older rows are not read again.
TEST_F(ShazamLibraryMirrorServiceTest, TurningOffAndOnReadsOnlyAboveTheMark) {
    mirror.startIfEnabled();
    mirror.stop();
    store.insert(row(6));

    mirror.startIfEnabled();

    EXPECT_EQ(library.bounds(), (std::vector<std::optional<std::int64_t>>{std::nullopt, 5}));
    EXPECT_EQ(mark(), 6);
    EXPECT_EQ(importedIDs().size(), 4U);
}

// The stream gives no element, so observe() returns at once. Row 6 is therefore never read: the
// one bound is that of the first synchronisation and the mark stays at 5.
TEST_F(ShazamLibraryMirrorServiceTest, StreamThatEndsAtOnceEndsTheObservation) {
    library.finishStreamsAtOnce();

    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForStreams(1));
    store.insert(row(6));
    library.fire();
    mirror.stop();

    EXPECT_EQ(library.streams(), 1);
    EXPECT_EQ(library.bounds().size(), 1U);
    EXPECT_EQ(mark(), 5);
}

TEST_F(ShazamLibraryMirrorServiceTest, EntryAddedToTheStoreIsImportedTheDebounceAfterItsFilesSettle) {
    auto clock = std::make_shared<platform::TestClock>();
    // In place before the start, as the live stream with its debounce is opened by the observation
    // that the start launches.
    const platform::DependencyScope dependencies(
        [&](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock); });
    library.useInnerChanges = true;
    mirror.startIfEnabled();
    ASSERT_TRUE(library.waitForRequests(1));

    store.insert(row(6));
    // Time is moved on only after the debounce has begun to sleep, so that the advance counts
    // towards it.
    ASSERT_TRUE(clock->waitForSleepers(1));
    // One millisecond short of the 500 ms debounce nothing may be imported yet; the next advance
    // completes it.
    clock->advance(499ms);
    EXPECT_EQ(mark(), 5);
    clock->advance(1ms);
    // Writing the row touches the store's files several times; events handled late move the
    // element on by another debounce.
    for (int step = 0; step < 20 && !library.waitForRequests(2, 1s); ++step)
        clock->advance(500ms);
    // The second request means that the synchronisation of row 6 has ended, so the mark and the
    // listens can be read.
    ASSERT_TRUE(library.waitForRequests(2));

    EXPECT_EQ(mark(), 6);
    EXPECT_EQ(importedIDs().size(), 4U);
    mirror.stop();
}

} // namespace
} // namespace orvell
