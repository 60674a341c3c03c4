#include "core/features/menubar/ChannelHealthServiceClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using platform::StoreObservation;
using InstanceSet = std::set<ChannelInstanceID>;

ChannelHealthServiceClient ChannelHealthServiceClientKey::liveValue() {
    return {
        .brokenInstances = unwired<InstanceSet>("ChannelHealthServiceClient.brokenInstances", {}),
        .observe = unwired<StoreObservation, StoreObservation::Callback>("ChannelHealthServiceClient.observe",
                                                                         StoreObservation{}),
    };
}

ChannelHealthServiceClient ChannelHealthServiceClientKey::testValue() {
    return {
        .brokenInstances = platform::unimplemented<InstanceSet()>(
            "ChannelHealthServiceClient.brokenInstances", InstanceSet{}),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "ChannelHealthServiceClient.observe", StoreObservation{}),
    };
}

} // namespace orvell
