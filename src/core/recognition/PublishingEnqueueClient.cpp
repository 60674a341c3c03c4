#include "core/recognition/PublishingEnqueueClient.h"

#include "core/channels/publishing/PublishingService.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

PublishingEnqueueClient PublishingEnqueueClientKey::liveValue() {
    return {.enqueue = [](const platform::UUID& listenID, ListenSource source) {
        PublishingService::shared()->enqueue(listenID, source);
    }};
}

PublishingEnqueueClient PublishingEnqueueClientKey::testValue() {
    return {.enqueue = platform::unimplemented<void(const platform::UUID&, ListenSource)>(
                "PublishingEnqueueClient.enqueue")};
}

} // namespace orvell
