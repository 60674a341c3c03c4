#include "core/channels/maloja/MalojaClient.h"

#include <utility>

namespace orvell {

MalojaClient MalojaClient::forwardingTo(std::shared_ptr<MalojaAPI> api) {
    return {.submitScrobble = [api](const std::string& baseURL, const std::string& apiKey,
                                    const MalojaScrobblePayload& payload, std::stop_token stop) {
        api->submitScrobble(baseURL, apiKey, payload, std::move(stop));
    }};
}

MalojaClient MalojaClientKey::liveValue() {
    static const auto client = MalojaClient::forwardingTo(std::make_shared<MalojaAPI>());
    return client;
}

MalojaClient MalojaClientKey::testValue() {
    return {.submitScrobble = [](const std::string&, const std::string&, const MalojaScrobblePayload&,
                                 std::stop_token) {}};
}

} // namespace orvell
