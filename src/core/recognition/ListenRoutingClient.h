#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ListenSource.h"

#include <functional>
#include <vector>

namespace orvell {

// The channel instances that a new listen from `source` goes to, in the registry's order; the
// listen and its outbox entries are then stored together. Throws what the routing throws.
// Callable from any thread.
struct ListenRoutingClient {
    std::function<std::vector<ChannelInstanceID>(ListenSource source)> routedInstanceIDs;
};

// Live: the application sets one over its publishing service at start-up; without it routing
// throws std::logic_error. Test: reports "ListenRoutingClient.routedInstanceIDs" and throws.
struct ListenRoutingClientKey {
    using Value = ListenRoutingClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
