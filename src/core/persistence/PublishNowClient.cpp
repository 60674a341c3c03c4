#include "core/persistence/PublishNowClient.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/Unimplemented.h"

#include <stdexcept>
#include <utility>

namespace orvell {

namespace {
platform::LockIsolated<PublishNowClient::Publish>& installedService() {
    static platform::LockIsolated<PublishNowClient::Publish> service;
    return service;
}
} // namespace

void PublishNowClient::installPublishingService(Publish publishNow) {
    installedService().setValue(std::move(publishNow));
}

PublishNowClient PublishNowClientKey::liveValue() {
    return {.publish = [](const platform::UUID& listenID, const ChannelInstanceID& instanceID) {
        const auto publishNow = installedService().value();
        if (!publishNow) throw std::logic_error("PublishNowClient: the publishing service is not running");
        publishNow(listenID, instanceID);
    }};
}

PublishNowClient PublishNowClientKey::testValue() {
    return {.publish = [](const platform::UUID&, const ChannelInstanceID&) {
        platform::reportUnimplemented("publishNowClient.publish");
    }};
}

} // namespace orvell
