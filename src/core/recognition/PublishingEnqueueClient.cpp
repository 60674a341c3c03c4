/*
 * Gives the enqueue client its two defaults, both of which fail when called rather than when
 * built, so a listen is never dropped silently when no real routing was set.
 */
#include "core/recognition/PublishingEnqueueClient.h"

#include "platform/dependencies/Unimplemented.h"

#include <stdexcept>

namespace orvell {

PublishingEnqueueClient PublishingEnqueueClientKey::liveValue() {
    return {.enqueue = [](const platform::UUID&, ListenSource) {
        throw std::logic_error("PublishingEnqueueClient: the publishing service is not running");
    }};
}

PublishingEnqueueClient PublishingEnqueueClientKey::testValue() {
    return {.enqueue = platform::unimplemented<void(const platform::UUID&, ListenSource)>(
                "PublishingEnqueueClient.enqueue")};
}

} // namespace orvell
