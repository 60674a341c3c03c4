#include "core/channels/rocksky/CustomRockskyClient.h"

namespace orvell {

CustomRockskyClient CustomRockskyClientKey::liveValue() {
    return {
        .validateToken =
            [](const std::string& token, const std::string& baseURL, std::stop_token stop) {
                return onServerAt<RockskyAPI, RockskyError>(
                    baseURL, [&](RockskyAPI& api) { return api.validateToken(token, stop); });
            },
        .submitListen = submissionToServer<RockskyAPI, RockskyError>(&RockskyAPI::submitListen),
        .submitNowPlaying = submissionToServer<RockskyAPI, RockskyError>(&RockskyAPI::submitNowPlaying),
    };
}

CustomRockskyClient CustomRockskyClientKey::testValue() {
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
