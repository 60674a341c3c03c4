#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/database/DatabaseCancellable.h"
#include "platform/database/DatabaseQueue.h"

#include <memory>
#include <stop_token>
#include <variant>

namespace orvell {

// One event after every committed transaction that changed the listens, tracks, likes or
// publications, from the moment the stream is made; none at the start. Events wait in an
// unbounded buffer until read. The stream never fails: when watching cannot start, the issue is
// reported and the stream is finished. The database must outlive the stream; use it from one
// thread at a time.
class HistoryChangeStream {
public:
    explicit HistoryChangeStream(platform::DatabaseQueue& queue);

    // Waits for the next event: true for one, false once the stream is finished and drained. A
    // stop request ends the stream and throws CancellationError.
    bool next(std::stop_token stop);

    // Stops watching the database; events already buffered are still returned.
    void finish();

private:
    std::shared_ptr<platform::AsyncChannel<std::monostate>> buffer_;
    // Last, so that the observation stops before the buffer goes.
    platform::DatabaseCancellable observing_;
};

} // namespace orvell
