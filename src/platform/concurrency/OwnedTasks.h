#pragma once

#include "platform/concurrency/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The background tasks one service starts and owns. Cancelling a task only requests its stop; the
// task is joined once it has ended (at the next start) or when the set ends, so a task may be
// cancelled from a main-queue job that the task itself is waiting for.
class OwnedTasks {
public:
    using ID = std::uint64_t;

    OwnedTasks() = default;
    // Cancels every task and waits for all of them.
    ~OwnedTasks();

    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;

    ID start(Task::Body body);
    void cancel(ID id);
    // As the destructor does; the set can be used again afterwards.
    void cancelAndJoinAll();

private:
    struct Entry {
        ID id = 0;
        std::shared_ptr<std::atomic<bool>> finished;
        Task task;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
    ID nextID_ = 0;
};

} // namespace platform
