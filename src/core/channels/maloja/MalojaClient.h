#pragma once

#include "core/channels/maloja/MalojaAPI.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace orvell {

// How the Maloja channel reaches Maloja servers.
struct MalojaClient {
    // Fails with MalojaError.
    std::function<void(const std::string& baseURL, const std::string& apiKey,
                       const MalojaScrobblePayload& payload, std::stop_token stop)>
        submitScrobble;

    static MalojaClient forwardingTo(std::shared_ptr<MalojaAPI> api);
};

// Live: one MalojaAPI for the whole process. Test: succeeds without a request.
struct MalojaClientKey {
    using Value = MalojaClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
