/*
 * Supplies the default clients used until a real one is installed; both give the member's full
 * name, so a report says which dependency was not set.
 */
#include "core/features/channelpanes/PublishingPassClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

PublishingPassClient PublishingPassClientKey::liveValue() {
    return {.processInstance = unwired<const ChannelInstanceID&>("PublishingPassClient.processInstance")};
}

PublishingPassClient PublishingPassClientKey::testValue() {
    return {.processInstance = platform::unimplemented<void(const ChannelInstanceID&)>(
                "PublishingPassClient.processInstance")};
}

} // namespace orvell
