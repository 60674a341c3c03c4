/*
 * Simulates time with one mutex, one condition variable and a sorted map of sleepers. sleepUntil()
 * adds an entry and waits; advance() marks it released, and the sleeper erases it on waking, which
 * is what advance() waits for before going on. Changes to the map are announced on the condition
 * variable, which also serves waitForSleepers().
 */
#include "platform/concurrency/TestClock.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/issuereporting/IssueReporting.h"

#include <string>

namespace platform {

TestClock::TestClock(Instant start) : now_(start) {}

Clock::Instant TestClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void TestClock::sleepUntil(Instant deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Checked before the deadline, so a stopped token throws even when the sleep is already due.
    if (stop.stop_requested()) throw CancellationError();
    if (deadline <= now_) return;

    const SleeperKey key{deadline, nextSequence_++};
    const auto sleeper = sleepers_.emplace(key, false).first;
    changed_.notify_all();
    // The result is the release flag, so a sleeper both released and stopped returns normally.
    const bool released = changed_.wait(lock, stop, [&] { return sleeper->second; });
    sleepers_.erase(sleeper);
    changed_.notify_all();
    if (!released) throw CancellationError();
}

void TestClock::advance(Duration duration) {
    std::unique_lock lock(mutex_);
    // With now at 0 s, sleepers due at 1 s and 2 s and an advance of 3 s, now reads 1, 2 and
    // finally 3.
    const auto target = now_ + duration;
    for (;;) {
        auto next = sleepers_.begin();
        while (next != sleepers_.end() && next->second)
            ++next;
        if (next == sleepers_.end() || next->first.first > target) break;

        // Copied, because the sleeper erases its map node while this thread waits.
        const auto key = next->first;
        if (key.first > now_) now_ = key.first;
        next->second = true;
        changed_.notify_all();
        // The woken sleeper leaves before the next is released, which keeps them in deadline order.
        changed_.wait(lock, [&] { return !sleepers_.contains(key); });
    }
    if (target > now_) now_ = target;
}

std::size_t TestClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
}

bool TestClock::waitForSleepers(std::size_t count, std::chrono::milliseconds guard) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, guard, [&] { return sleepers_.size() >= count; })) return true;
    reportIssue("TestClock: expected " + std::to_string(count) + " sleepers, still " +
                std::to_string(sleepers_.size()) + " after " + std::to_string(guard.count()) + " ms");
    return false;
}

} // namespace platform
