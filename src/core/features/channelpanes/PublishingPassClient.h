#pragma once

#include "core/database/ChannelInstanceID.h"

#include <functional>

namespace orvell {

// How a pane's "Verify" has the publishing service try an instance's pending listens at once.
struct PublishingPassClient {
    // Blocks until the pass over the instance's due entries has ended; nothing for an instance the
    // registry does not hold. Call it off the main queue.
    std::function<void(const ChannelInstanceID& instanceID)> processInstance;
};

// Live: installed by the application at start-up over its publishing service; until then every use
// reports that it is missing. Test: reports "PublishingPassClient.processInstance" and throws.
struct PublishingPassClientKey {
    using Value = PublishingPassClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
