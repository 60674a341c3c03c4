/*
 * Tracks tasks by ID under one mutex but joins them outside it, so that a task can still call
 * cancel() while it is being waited for. Each body sets a shared flag as it ends, and the next
 * start() drops the flagged entries.
 */
#include "platform/concurrency/OwnedTasks.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform {

OwnedTasks::~OwnedTasks() {
    cancelAndJoinAll();
}

OwnedTasks::ID OwnedTasks::start(Task::Body body) {
    // Declared before the lock, so it is destroyed after the unlock and the joins in the Task
    // destructors hold no mutex.
    std::vector<Entry> ended;
    std::lock_guard lock(mutex_);
    const auto firstEnded = std::stable_partition(entries_.begin(), entries_.end(),
                                                  [](const Entry& entry) { return !entry.finished->load(); });
    std::move(firstEnded, entries_.end(), std::back_inserter(ended));
    entries_.erase(firstEnded, entries_.end());

    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto id = ++nextID_;
    entries_.push_back(
        {id, finished, Task([finished, body = std::move(body)](std::stop_token stop) {
             // A destructor sets the flag, so it is set on a throw too.
             struct MarkFinished {
                 std::atomic<bool>& flag;
                 ~MarkFinished() { flag = true; }
             } mark{*finished};
             body(std::move(stop));
         })});
    return id;
}

void OwnedTasks::cancel(ID id) {
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(entries_, id, &Entry::id);
    if (found != entries_.end()) found->task.cancel();
}

void OwnedTasks::cancelAndJoinAll() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
    // Stops are requested of all first, so the tasks wind down side by side.
    for (auto& entry : entries)
        entry.task.cancel();
    for (auto& entry : entries)
        entry.task.join();
}

} // namespace platform
