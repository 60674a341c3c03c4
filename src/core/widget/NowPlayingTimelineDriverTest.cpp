/*
 * Runs the driver on a test clock, so hours of a timeline pass without real waiting. The driver
 * shows later entries on its own thread, so a test moves the clock and then waits until that
 * thread sleeps again; by then the entries that were due are in `shown`. After the last entry
 * there is no further sleep, and the test waits for the entry itself.
 */
#include "core/widget/NowPlayingTimelineDriver.h"

#include "core/widget/NowPlayingTexts.h"
#include "platform/concurrency/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

class NowPlayingTimelineDriverTest : public ::testing::Test {
protected:
    const platform::Date start{std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + 9h};
    const std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    // Calendar time that moves with the test clock.
    const platform::DateGenerator dates{
        [this] { return start + (clock->now() - platform::TestClock::defaultStart); }};
    // Read only inside reload, on the test's own thread, so a test may change it between reloads
    // without the lock.
    std::optional<NowPlayingWidgetData> stored;

    // Guards `shown`, which both the test's thread and the driver's thread add to.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<NowPlayingEntry> shown;

    // Declared after the state its callbacks use, so it is destroyed first and joins its thread
    // while that state still exists.
    NowPlayingTimelineDriver driver{NowPlayingProvider([this] { return stored; }, dates), clock, dates,
                                    [this](const NowPlayingEntry& entry) {
                                        std::lock_guard lock(mutex);
                                        shown.push_back(entry);
                                        changed.notify_all();
                                    }};

    NowPlayingWidgetData record(platform::Date recognizedAt, std::string title) {
        return {.title = std::move(title),
                .artist = "Artist",
                .recognizedAt = recognizedAt,
                .trackID = platform::UUID::random()};
    }

    std::vector<NowPlayingEntry> shownSoFar() {
        std::lock_guard lock(mutex);
        return shown;
    }

    // For the last entry, after which the driver does not sleep again.
    bool waitForShown(std::size_t count) {
        std::unique_lock lock(mutex);
        // The condition also accepts an entry that came before the wait began; the 10 seconds only
        // limit how long a failing test hangs.
        return changed.wait_for(lock, 10s, [&] { return shown.size() >= count; });
    }

    // Moves time on and waits until the driver sleeps again (or has nothing left to wait for).
    void advance(std::chrono::nanoseconds duration, std::size_t sleepersAfter = 1) {
        clock->advance(duration);
        if (sleepersAfter > 0) clock->waitForSleepers(sleepersAfter);
    }
};

TEST_F(NowPlayingTimelineDriverTest, AFreshTrackTurnsStaleAndItsAgeGrowsWithTheClock) {
    stored = record(start - 10min, "Fresh");
    driver.reload();
    ASSERT_EQ(shownSoFar().size(), 1u);
    EXPECT_FALSE(shownSoFar()[0].isStale);
    clock->waitForSleepers(1);

    // Ten minutes old at the start, the track turns stale after five more: nothing may change
    // after four, and the fifth brings the second entry.
    advance(4min);
    EXPECT_EQ(shownSoFar().size(), 1u) << "stale one minute early";
    advance(1min);
    ASSERT_EQ(shownSoFar().size(), 2u);
    EXPECT_TRUE(shownSoFar()[1].isStale);
    EXPECT_EQ(NowPlayingTexts::staleness(*shownSoFar()[1].recognizedAt, shownSoFar()[1].date),
              "Heard 15 min ago");

    // The clock now stands at 125 minutes, which makes the entries at 20, 50 and 125 due. The one
    // at index 3 belongs to minute 50, when the track was 60 minutes old.
    advance(2h);
    ASSERT_EQ(shownSoFar().size(), 5u);
    EXPECT_EQ(NowPlayingTexts::staleness(*shownSoFar()[3].recognizedAt, shownSoFar()[3].date),
              "Heard 1 hr ago");
    // Passes the last date, 245 minutes after the start, so no sleeper is left to wait for.
    advance(4h, 0);
    EXPECT_TRUE(waitForShown(6));
    EXPECT_EQ(shownSoFar().back().date, start - 10min + 255min);
}

TEST_F(NowPlayingTimelineDriverTest, AReloadReplacesWhatWasLeftOfTheOldTimeline) {
    // Already stale, so its next entry would be due 15 minutes after the start, just when the new
    // track turns stale. If the old thread lived on, a fourth entry would appear below.
    stored = record(start - 1h, "Old");
    driver.reload();
    clock->waitForSleepers(1);
    stored = record(start, "New");
    driver.reload();
    clock->waitForSleepers(1);
    advance(15min);

    const auto entries = shownSoFar();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "Old");
    EXPECT_EQ(entries[1].title, "New");
    EXPECT_FALSE(entries[1].isStale);
    EXPECT_EQ(entries[2].title, "New");
    EXPECT_TRUE(entries[2].isStale);
}

TEST_F(NowPlayingTimelineDriverTest, NoRecordShowsTheEmptyEntryAndWaitsForNothing) {
    driver.reload();
    EXPECT_EQ(shownSoFar(), std::vector{NowPlayingEntry::empty()});
    // A timeline of one entry starts no thread, so the count can be checked at once.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

} // namespace
} // namespace orvell::testing
