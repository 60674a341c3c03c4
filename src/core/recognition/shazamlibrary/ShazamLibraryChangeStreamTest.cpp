/*
 * Checks the change stream against real files in a temporary folder, with debounce time driven by
 * a test clock. The fixture creates the store and its WAL, puts the clock in the dependencies
 * before a stream is made, and counts the acknowledgements. File events arrive on the watching
 * thread in real time, so a test first waits for the replacement acknowledgement or for a sleeper
 * on the clock, and only then advances it. Waits in real time are bounded by ten seconds, so a
 * lost event fails a test instead of hanging it.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryChangeStream.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvell {
namespace {

using namespace std::chrono_literals;

void append(const std::filesystem::path& file) {
    // Append mode creates a missing file, so this also makes the fresh files that are renamed into
    // place.
    std::ofstream(file, std::ios::app) << "page";
}

// Writes the file beside its place and renames it there, so that it appears in one event with
// its contents.
void place(const std::filesystem::path& file) {
    const auto fresh = file.parent_path() / "placed.tmp";
    append(fresh);
    std::filesystem::rename(fresh, file);
}

long openDescriptorCount() {
    // The iterator's own descriptor is in the count, but equally in each one, so comparing two
    // counts stays exact.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

// The stream's next element, waiting at most ten seconds of real time for it; false when the
// stream ended or nothing came.
bool nextElement(ShazamLibraryChanges& stream) {
    std::stop_source timeout;
    const std::jthread watchdog([&timeout](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        // The predicate is never true, so the wait returns false both on the timeout and when the
        // jthread's destructor requests its stop; the second check keeps the latter from
        // cancelling the stream.
        if (!woken.wait_for(lock, stop, 10s, [] { return false; }) && !stop.stop_requested()) {
            timeout.request_stop();
        }
    });
    try {
        return stream.next(timeout.get_token()).has_value();
    } catch (const platform::CancellationError&) {
        ADD_FAILURE() << "no element within ten seconds";
        return false;
    }
}

class ShazamLibraryChangeStreamTest : public ::testing::Test {
protected:
    ShazamLibraryChangeStreamTest() {
        // The shared-memory file is left out, so makeStream also passes a file that does not exist
        // yet.
        append(store);
        append(wal);
    }

    ShazamLibraryChanges makeStream() {
        return makeChangeStream(
            {store, wal, shm}, 500ms, [this] { ++initialAcknowledgements; },
            [this] {
                {
                    // This acknowledgement comes from the watching thread, hence the lock; the
                    // initial one runs on the test's thread before makeChangeStream returns and
                    // needs none.
                    std::lock_guard lock(mutex);
                    ++replacements;
                }
                replaced.notify_all();
            });
    }

    // Renames a new file over `file` and waits until the stream has handled it; every event
    // before it has been handled by then as well.
    void replaceAndWait(const std::filesystem::path& file) {
        const auto fresh = folder.path() / "replacement.tmp";
        append(fresh);
        std::unique_lock lock(mutex);
        // Read before the rename, so that the acknowledgement this rename causes is sure to count
        // as a new one.
        const int before = replacements;
        std::filesystem::rename(fresh, file);
        ASSERT_TRUE(replaced.wait_for(lock, 10s, [&] { return replacements > before; }));
    }

    platform::TemporaryDirectory folder{"shazam-changes"};
    std::filesystem::path store = folder.path() / "ShazamLibrary.sqlite";
    std::filesystem::path wal = folder.path() / "ShazamLibrary.sqlite-wal";
    std::filesystem::path shm = folder.path() / "ShazamLibrary.sqlite-shm";
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    // Declared after the clock it hands out; the watcher takes its clock from here while it is
    // being built.
    platform::DependencyScope dependencies{
        [this](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock); }};
    int initialAcknowledgements = 0;
    std::mutex mutex;
    std::condition_variable replaced;
    int replacements = 0;
};

TEST_F(ShazamLibraryChangeStreamTest, FirstArmingIsAcknowledgedOnceBeforeTheStreamIsReturned) {
    auto stream = makeStream();

    EXPECT_EQ(initialAcknowledgements, 1);
}

TEST_F(ShazamLibraryChangeStreamTest, BurstOfChangesGivesOneElementTheDebounceAfterItsLastEvent) {
    auto stream = makeStream();

    append(store);
    append(store);
    append(wal);
    // Serves as a barrier: once the replacement is acknowledged, the three appends have been
    // handled too, and no late event can restart the debounce after the clock has moved.
    replaceAndWait(wal);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(499ms);
    // At 499 of 500 ms the debounce is still sleeping; the last millisecond releases the element.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1ms);
    EXPECT_TRUE(nextElement(stream));

    // A second burst shows that the debouncer can be used again after it has fired.
    append(store);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(500ms);
    EXPECT_TRUE(nextElement(stream));
}

TEST_F(ShazamLibraryChangeStreamTest, StorePlacedLaterIsNoticedThroughItsFolder) {
    std::filesystem::remove(store);
    std::filesystem::remove(wal);
    auto stream = makeStream();
    // No file could be armed, so only the folder keeps this stream open.
    EXPECT_EQ(initialAcknowledgements, 0);

    place(store);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(500ms);
    EXPECT_TRUE(nextElement(stream));
}

TEST_F(ShazamLibraryChangeStreamTest, NothingToWatchLogsAWarningAndEndsTheStreamAtOnce) {
    plintha::ScopedDiagnosticsLog diagnostics;
    diagnostics.start();
    // This folder is never created, so neither the files nor their parent can be watched.
    const auto missing = folder.path() / "com.apple.shazamd";

    auto stream = makeChangeStream({missing / "ShazamLibrary.sqlite", missing / "ShazamLibrary.sqlite-wal",
                                    missing / "ShazamLibrary.sqlite-shm"},
                                   500ms, [this] { ++initialAcknowledgements; });

    EXPECT_FALSE(nextElement(stream));
    EXPECT_EQ(initialAcknowledgements, 0);
    const std::string warning =
        "No openable files or parent directory for change stream (ShazamLibrary.sqlite, "
        "ShazamLibrary.sqlite-wal, ShazamLibrary.sqlite-shm); mirror live observation will "
        "not fire until next launch";
    ASSERT_FALSE(diagnostics.entries().empty());
    EXPECT_EQ(diagnostics.entries().back().text, "🟡 " + warning);
    ASSERT_FALSE(diagnostics.systemLogEntries().empty());
    const auto line = diagnostics.systemLogEntries().back();
    EXPECT_EQ(line.category, "ShazamLibraryReader");
    // The warning is expected in the system log at level error.
    EXPECT_EQ(line.level, platform::SystemLogLevel::error);
    EXPECT_EQ(line.message, warning);
}

TEST_F(ShazamLibraryChangeStreamTest, EndingTheStreamDropsTheWaitingElementAndClosesEveryDescriptor) {
    const auto before = openDescriptorCount();
    auto stream = makeStream();
    EXPECT_GT(openDescriptorCount(), before);
    append(store);
    // Makes sure that an element is waiting for its debounce, so that finish() has something to
    // drop.
    ASSERT_TRUE(clock->waitForSleepers(1));

    stream.finish();

    // finish() joins the watching thread before it returns, so the results can be checked without
    // waiting.
    EXPECT_EQ(clock->sleeperCount(), 0U);
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_FALSE(stream.next({}).has_value());
}

} // namespace
} // namespace orvell
