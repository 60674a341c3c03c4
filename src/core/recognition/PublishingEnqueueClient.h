#pragma once

#include "core/database/ListenSource.h"
#include "platform/foundation/UUID.h"

#include <functional>

namespace orvell {

// Routes a new listen into the outbox of the channel instances that take it. Blocks until the
// entries are stored; throws what the routing throws. Callable from any thread.
struct PublishingEnqueueClient {
    std::function<void(const platform::UUID& listenID, ListenSource source)> enqueue;
};

// Live: the application sets one over its publishing service at start-up; without it enqueueing
// throws std::logic_error. Test: reports "PublishingEnqueueClient.enqueue" and throws.
struct PublishingEnqueueClientKey {
    using Value = PublishingEnqueueClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
