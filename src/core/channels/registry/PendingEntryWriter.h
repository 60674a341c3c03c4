#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/Task.h"

#include <functional>
#include <memory>

namespace orvell {

// Runs the creations of pending enrichment entries one after the other on a thread of its own, so
// that the main queue never waits for the database. Ending it finishes the job under way and
// drops those still waiting.
class PendingEntryWriter {
public:
    PendingEntryWriter();

    PendingEntryWriter(const PendingEntryWriter&) = delete;
    PendingEntryWriter& operator=(const PendingEntryWriter&) = delete;

    // Returns at once. Callable from any thread.
    void enqueue(std::function<void()> job);

private:
    platform::AsyncChannel<std::function<void()>> jobs_;
    // Declared last so that it is stopped and joined before the queue goes.
    platform::Task worker_;
};

// Live: one writer for the process. Test: a writer of the test's own.
struct PendingEntryWriterKey {
    using Value = std::shared_ptr<PendingEntryWriter>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
