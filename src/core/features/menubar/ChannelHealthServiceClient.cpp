/*
 * Builds the live and the test value of the channel health client. In both, every function gets a
 * fallback result: an empty set, an empty map or a default observation.
 */
#include "core/features/menubar/ChannelHealthServiceClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using platform::StoreObservation;
using InstanceSet = std::set<ChannelInstanceID>;
using ErrorMap = std::map<ChannelInstanceID, std::string>;

ChannelHealthServiceClient ChannelHealthServiceClientKey::liveValue() {
    // Designated initializers must follow the order in which the struct declares its members. The
    // name strings repeat the member names, so a rename has to change both.
    return {
        .brokenInstances = unwired<InstanceSet>("ChannelHealthServiceClient.brokenInstances", {}),
        .observe = unwired<StoreObservation, StoreObservation::Callback>("ChannelHealthServiceClient.observe",
                                                                         StoreObservation{}),
        .lastErrors = unwired<ErrorMap>("ChannelHealthServiceClient.lastErrors", {}),
    };
}

ChannelHealthServiceClient ChannelHealthServiceClientKey::testValue() {
    // Here the template argument is a whole function signature, while unwired takes the result
    // type followed by the parameter types.
    return {
        .brokenInstances = platform::unimplemented<InstanceSet()>(
            "ChannelHealthServiceClient.brokenInstances", InstanceSet{}),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "ChannelHealthServiceClient.observe", StoreObservation{}),
        .lastErrors =
            platform::unimplemented<ErrorMap()>("ChannelHealthServiceClient.lastErrors", ErrorMap{}),
    };
}

} // namespace orvell
