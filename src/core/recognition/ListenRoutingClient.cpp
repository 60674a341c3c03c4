/*
 * Both factories give a client that fails when called instead of answering an empty list, so
 * missing set-up cannot pass for a listen that has no channel to go to.
 */
#include "core/recognition/ListenRoutingClient.h"

#include "platform/dependencies/Unimplemented.h"

#include <stdexcept>

namespace orvell {

ListenRoutingClient ListenRoutingClientKey::liveValue() {
    return {.routedInstanceIDs = [](ListenSource) -> std::vector<ChannelInstanceID> {
        throw std::logic_error("ListenRoutingClient: the publishing service is not running");
    }};
}

ListenRoutingClient ListenRoutingClientKey::testValue() {
    return {.routedInstanceIDs = platform::unimplemented<std::vector<ChannelInstanceID>(ListenSource)>(
                "ListenRoutingClient.routedInstanceIDs")};
}

} // namespace orvell
