/*
 * Supplies the ListenBrainzClient that channels call, a set of replaceable functions instead of a
 * class to derive from. The live value forwards each function to one ListenBrainzAPI, and the test
 * value answers without any network. Other code can build its own client with forwardingTo(), for
 * instance around an API with a different base URL.
 */
#include "core/channels/listenbrainz/ListenBrainzClient.h"

#include "core/database/ServiceOrigin.h"

#include <utility>

namespace orvell {

std::string listenBrainzAPIOrigin() {
    return serviceOrigin("listenBrainzAPIOrigin", "https://api.listenbrainz.org");
}

// All functions share the one api object, so state it keeps between requests, such as a rate-limit
// pause, applies across them: a refused listen also holds back now playing.
ListenBrainzClient ListenBrainzClient::forwardingTo(std::shared_ptr<ListenBrainzAPI> api) {
    return {
        .validateToken = forwarded(api, &ListenBrainzAPI::validateToken),
        .submitListen = forwarded(api, &ListenBrainzAPI::submitListen),
        .submitNowPlaying = forwarded(api, &ListenBrainzAPI::submitNowPlaying),
        .submitFeedback = forwarded(api, &ListenBrainzAPI::submitFeedback),
        .getFeedback = forwarded(api, &ListenBrainzAPI::getFeedback),
        .fetchRecentListens = forwarded(api, &ListenBrainzAPI::fetchRecentListens),
        .deleteListen = forwarded(api, &ListenBrainzAPI::deleteListen),
        .metadataLookup = forwarded(api, &ListenBrainzAPI::metadataLookup),
    };
}

ListenBrainzClient ListenBrainzClientKey::liveValue() {
    // Created on the first call and kept until the program ends. The origin is therefore read
    // once, and a later change of it does not reach this client.
    static const auto client =
        ListenBrainzClient::forwardingTo(std::make_shared<ListenBrainzAPI>(listenBrainzAPIOrigin()));
    return client;
}

// Any token is valid here and submissions succeed without effect. Since the list of recent listens
// is empty, a channel's write() with this client ends without an MSID.
ListenBrainzClient ListenBrainzClientKey::testValue() {
    return {
        .validateToken = [](const std::string&, std::stop_token) { return std::string(sampleUsername); },
        .submitListen = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .submitNowPlaying = [](const TrackWithContext&, const std::string&, std::stop_token) {},
        .submitFeedback = [](const std::string&, std::int64_t, const std::string&,
                             std::optional<platform::UUID>, std::stop_token) {},
        .getFeedback = [](const std::string&, const std::string&, const std::string&,
                          std::optional<platform::UUID>,
                          std::stop_token) -> std::optional<std::int64_t> { return std::nullopt; },
        .fetchRecentListens = [](const std::string&, std::int64_t, std::int64_t, std::int64_t,
                                 const std::string&, std::stop_token) { return std::vector<ListenInfo>{}; },
        .deleteListen = [](std::int64_t, const std::string&, const std::string&,
                           std::optional<platform::UUID>, std::stop_token) {},
        .metadataLookup = [](const std::string&, const std::string&, const std::string&,
                             std::optional<platform::UUID>,
                             std::stop_token) -> std::optional<MetadataLookupResult> { return std::nullopt; },
    };
}

} // namespace orvell
