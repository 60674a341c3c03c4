#pragma once

#include "core/database/ChannelInstanceID.h"
#include "platform/foundation/UUID.h"

#include <functional>

namespace orvell {

// Publishes one listen to one channel instance at once, outside the outbox schedule, through the
// application's publishing service. Throws what the service throws (its manual-publishing errors
// or the channel's own publishing error); returns normally also when the listen was already
// published to the instance. Callable from any thread; it blocks until the service is done.
struct PublishNowClient {
    using Publish = std::function<void(const platform::UUID& listenID, const ChannelInstanceID& instanceID)>;

    Publish publish;
};

// Live: the application sets one over its publishing service at start-up; without it publishing
// throws std::logic_error. Test: reports "publishNowClient.publish" and returns without failing.
struct PublishNowClientKey {
    using Value = PublishNowClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
