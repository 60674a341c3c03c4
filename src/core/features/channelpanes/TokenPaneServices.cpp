#include "core/features/channelpanes/TokenPaneServices.h"

#include "core/channels/listenbrainz/LBCompatible1Client.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/rocksky/CustomRockskyClient.h"
#include "core/channels/rocksky/RockskyClient.h"

#include <string>

namespace orvell {

namespace {

std::string baseURL(const ChannelInstance& instance) {
    const auto found = instance.config.find("baseURL");
    return found == instance.config.end() ? std::string() : found->second;
}

} // namespace

TokenPaneService listenBrainzTokenService() {
    return {.check = [](const std::string& token, const ChannelInstance&, std::stop_token stop) {
        return TokenAccount{platform::dependency<ListenBrainzClientKey>().validateToken(token, stop)};
    }};
}

TokenPaneService lbCompatibleTokenService() {
    return {.check = [](const std::string& token, const ChannelInstance& instance, std::stop_token stop) {
        return TokenAccount{
            platform::dependency<LBCompatible1ClientKey>().validateToken(token, baseURL(instance), stop)};
    }};
}

TokenPaneService rockskyTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance&, std::stop_token stop) {
                    auto user = platform::dependency<RockskyClientKey>().validateToken(token, stop);
                    return TokenAccount{std::move(user.username), std::move(user.did)};
                },
            .keepsDID = true};
}

TokenPaneService customRockskyTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance& instance, std::stop_token stop) {
                    auto user = platform::dependency<CustomRockskyClientKey>().validateToken(
                        token, baseURL(instance), stop);
                    return TokenAccount{std::move(user.username), std::move(user.did)};
                },
            .keepsDID = true};
}

} // namespace orvell
