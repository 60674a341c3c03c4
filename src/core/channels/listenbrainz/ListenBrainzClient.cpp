#include "core/channels/listenbrainz/ListenBrainzClient.h"

#include "core/database/ServiceOrigin.h"

#include <utility>

namespace orvell {

std::string listenBrainzAPIOrigin() {
    return serviceOrigin("listenBrainzAPIOrigin", "https://api.listenbrainz.org");
}

ListenBrainzClient ListenBrainzClient::forwardingTo(std::shared_ptr<ListenBrainzAPI> api) {
    return {
        .validateToken = [api](const std::string& token,
                               std::stop_token stop) { return api->validateToken(token, std::move(stop)); },
        .submitListen = forwardedSubmission(api, &ListenBrainzAPI::submitListen),
        .submitNowPlaying =
            [api](const TrackWithContext& listen, const std::string& token, std::stop_token stop) {
                api->submitNowPlaying(listen, token, std::move(stop));
            },
        .submitFeedback =
            [api](const std::string& recordingMBID, std::int64_t score, const std::string& token,
                  std::optional<platform::UUID> trackID, std::stop_token stop) {
                api->submitFeedback(recordingMBID, score, token, trackID, std::move(stop));
            },
        .getFeedback =
            [api](const std::string& username, const std::string& recordingMBID, const std::string& token,
                  std::optional<platform::UUID> trackID, std::stop_token stop) {
                return api->getFeedback(username, recordingMBID, token, trackID, std::move(stop));
            },
        .fetchRecentListens =
            [api](const std::string& username, std::int64_t minTimestamp, std::int64_t maxTimestamp,
                  std::int64_t count, const std::string& token, std::stop_token stop) {
                return api->fetchRecentListens(username, minTimestamp, maxTimestamp, count, token,
                                               std::move(stop));
            },
        .deleteListen =
            [api](std::int64_t listenedAt, const std::string& recordingMSID, const std::string& token,
                  std::optional<platform::UUID> trackID, std::stop_token stop) {
                api->deleteListen(listenedAt, recordingMSID, token, trackID, std::move(stop));
            },
        .metadataLookup =
            [api](const std::string& artist, const std::string& title, const std::string& token,
                  std::optional<platform::UUID> trackID, std::stop_token stop) {
                return api->metadataLookup(artist, title, token, trackID, std::move(stop));
            },
    };
}

ListenBrainzClient ListenBrainzClientKey::liveValue() {
    static const auto client =
        ListenBrainzClient::forwardingTo(std::make_shared<ListenBrainzAPI>(listenBrainzAPIOrigin()));
    return client;
}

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
