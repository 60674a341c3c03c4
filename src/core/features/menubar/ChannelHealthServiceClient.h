#pragma once

#include "core/database/ChannelInstanceID.h"
#include "platform/store/StoreObservation.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace orvell {

// The menu bar's way to the channel-health service: which enabled instances fail to publish.
struct ChannelHealthServiceClient {
    // Main queue.
    std::function<std::set<ChannelInstanceID>()> brokenInstances;
    // Calls `changed` on the main queue after each change of brokenInstances, while the
    // observation lives. Main queue.
    std::function<platform::StoreObservation(platform::StoreObservation::Callback changed)> observe;
    // The last publish error of each broken instance that has one. Main queue.
    std::function<std::map<ChannelInstanceID, std::string>()> lastErrors;
};

// Live: installed by the application at start-up over its channel-health service; until then
// every use reports that it is missing. Test: every operation reports
// "ChannelHealthServiceClient.<operation>" and answers nothing.
struct ChannelHealthServiceClientKey {
    using Value = ChannelHealthServiceClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
