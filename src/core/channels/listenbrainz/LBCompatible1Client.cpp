/*
 * Builds the two forms of the client for ListenBrainz-compatible servers. The live form turns a
 * base URL into the API object for that server on each call and hands the remaining arguments on;
 * its functions share one registry of those objects, so what an object remembers between calls,
 * such as a rate limit pause, outlasts a single call. The test form answers at once and contacts
 * no server.
 */
#include "core/channels/listenbrainz/LBCompatible1Client.h"

#include "core/channels/listenbrainz/ListenBrainzAPI.h"

#include <memory>

namespace orvell {

LBCompatible1Client LBCompatible1ClientKey::liveValue() {
    // Each function captures this pointer by value, so copies of the client share the registry and
    // keep it alive. Another call of liveValue starts an empty registry with no knowledge of
    // earlier pauses, so one client should be kept for the same servers.
    const auto servers = std::make_shared<ServerAPIs<ListenBrainzAPI, ListenBrainzError>>();
    return {
        .validateToken =
            [servers](const std::string& token, const std::string& baseURL, std::stop_token stop) {
                // The lookup by base URL comes first, so a blank one fails here with notConfigured
                // before the token is used.
                return servers->at(baseURL)->validateToken(token, stop);
            },
        .submitListen = submissionToServer(servers, &ListenBrainzAPI::submitListen),
        .submitNowPlaying = submissionToServer(servers, &ListenBrainzAPI::submitNowPlaying),
        .submitFeedback =
            [servers](const std::string& recordingMBID, std::int64_t score, const std::string& token,
                      std::optional<platform::UUID> trackID, const std::string& baseURL,
                      std::stop_token stop) {
                servers->at(baseURL)->submitFeedback(recordingMBID, score, token, trackID, stop);
            },
        .getFeedback =
            [servers](const std::string& username, const std::string& recordingMBID, const std::string& token,
                      std::optional<platform::UUID> trackID, const std::string& baseURL,
                      std::stop_token stop) {
                // Username, recording MBID and token are all strings, so a swapped pair would
                // still compile; the order must follow ListenBrainzAPI::getFeedback.
                return servers->at(baseURL)->getFeedback(username, recordingMBID, token, trackID, stop);
            },
        .fetchRecentListens =
            [servers](const std::string& username, std::int64_t minTimestamp, std::int64_t maxTimestamp,
                      std::int64_t count, const std::string& token, const std::string& baseURL,
                      std::stop_token stop) {
                // The two timestamps and the count share one integer type and would also compile
                // in the wrong order.
                return servers->at(baseURL)->fetchRecentListens(username, minTimestamp, maxTimestamp, count,
                                                                token, stop);
            },
        .deleteListen =
            [servers](std::int64_t listenedAt, const std::string& recordingMSID, const std::string& token,
                      std::optional<platform::UUID> trackID, const std::string& baseURL,
                      std::stop_token stop) {
                servers->at(baseURL)->deleteListen(listenedAt, recordingMSID, token, trackID, stop);
            },
    };
}

// The answers stand for a service that accepts everything and holds nothing: writes succeed
// silently, feedback is absent and the list of listens is empty. Only token validation gives a
// recognisable value, sampleUsername, which a test can compare against.
LBCompatible1Client LBCompatible1ClientKey::testValue() {
    return {
        .validateToken = [](const std::string&, const std::string&,
                            std::stop_token) { return std::string(sampleUsername); },
        .submitListen = [](const TrackWithContext&, const std::string&, const std::string&,
                           std::stop_token) {},
        .submitNowPlaying = [](const TrackWithContext&, const std::string&, const std::string&,
                               std::stop_token) {},
        .submitFeedback = [](const std::string&, std::int64_t, const std::string&,
                             std::optional<platform::UUID>, const std::string&, std::stop_token) {},
        .getFeedback = [](const std::string&, const std::string&, const std::string&,
                          std::optional<platform::UUID>, const std::string&,
                          std::stop_token) -> std::optional<std::int64_t> { return std::nullopt; },
        .fetchRecentListens = [](const std::string&, std::int64_t, std::int64_t, std::int64_t,
                                 const std::string&, const std::string&,
                                 std::stop_token) { return std::vector<ListenInfo>{}; },
        .deleteListen = [](std::int64_t, const std::string&, const std::string&,
                           std::optional<platform::UUID>, const std::string&, std::stop_token) {},
    };
}

} // namespace orvell
