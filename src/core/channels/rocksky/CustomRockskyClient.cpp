/*
 * Builds the client either on real servers or on fixed answers. The live functions look up the API
 * for the base URL given with each call and pass the call on to it.
 */
#include "core/channels/rocksky/CustomRockskyClient.h"

#include <memory>

namespace orvell {

CustomRockskyClient CustomRockskyClientKey::liveValue() {
    // Handed to all three functions, which own it together: it outlives this call, and token
    // checks and submissions use the same APIs.
    const auto servers = std::make_shared<ServerAPIs<RockskyAPI, RockskyError>>();
    return {
        .validateToken =
            [servers](const std::string& token, const std::string& baseURL, std::stop_token stop) {
                return servers->at(baseURL)->validateToken(token, stop);
            },
        .submitListen = submissionToServer(servers, &RockskyAPI::submitListen),
        .submitNowPlaying = submissionToServer(servers, &RockskyAPI::submitNowPlaying),
    };
}

CustomRockskyClient CustomRockskyClientKey::testValue() {
    // Any token is accepted here, and submissions succeed without effect.
    return {
        .validateToken =
            [](const std::string&, const std::string&, std::stop_token) {
                return RockskyValidatedUser{.username = std::string(sampleUsername)};
            },
        .submitListen = [](const TrackWithContext&, const std::string&, const std::string&,
                           std::stop_token) {},
        .submitNowPlaying = [](const TrackWithContext&, const std::string&, const std::string&,
                               std::stop_token) {},
    };
}

} // namespace orvell
