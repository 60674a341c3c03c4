/*
 * Builds two default clients whose closures ignore both arguments: the live one throws when
 * publish is called, not when it is built, and the test one reports and returns normally.
 */
#include "core/persistence/PublishNowClient.h"

#include "platform/dependencies/Unimplemented.h"

#include <stdexcept>

namespace orvell {

PublishNowClient PublishNowClientKey::liveValue() {
    return {.publish = [](const platform::UUID&, const ChannelInstanceID&) {
        throw std::logic_error("PublishNowClient: the publishing service is not running");
    }};
}

PublishNowClient PublishNowClientKey::testValue() {
    return {.publish = [](const platform::UUID&, const ChannelInstanceID&) {
        platform::reportUnimplemented("publishNowClient.publish");
    }};
}

} // namespace orvell
