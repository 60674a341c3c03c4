#pragma once

#include "core/channels/listenbrainz/ListenBrainzPayloads.h"
#include "core/channels/scrobbling/ListenSubmission.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The ListenBrainz operations against a ListenBrainz-compatible server. Each operation takes the
// server's base URL last before the stop token, so every instance sends to its own server. A base
// URL that is blank fails with ListenBrainzError notConfigured before any request; otherwise the
// call goes through the client's one ListenBrainzAPI for that base, so the pause a server asked
// for after a rate limit holds for every call to it.
struct LBCompatible1Client {
    std::function<std::string(const std::string& token, const std::string& baseURL, std::stop_token stop)>
        validateToken;
    ListenSubmissionToServer submitListen;
    ListenSubmissionToServer submitNowPlaying;
    std::function<void(const std::string& recordingMBID, std::int64_t score, const std::string& token,
                       std::optional<platform::UUID> trackID, const std::string& baseURL,
                       std::stop_token stop)>
        submitFeedback;
    std::function<std::optional<std::int64_t>(const std::string& username, const std::string& recordingMBID,
                                              const std::string& token, std::optional<platform::UUID> trackID,
                                              const std::string& baseURL, std::stop_token stop)>
        getFeedback;
    std::function<std::vector<ListenInfo>(
        const std::string& username, std::int64_t minTimestamp, std::int64_t maxTimestamp, std::int64_t count,
        const std::string& token, const std::string& baseURL, std::stop_token stop)>
        fetchRecentListens;
    std::function<void(std::int64_t listenedAt, const std::string& recordingMSID, const std::string& token,
                       std::optional<platform::UUID> trackID, const std::string& baseURL,
                       std::stop_token stop)>
        deleteListen;
};

// Live as described above. Test: fixed sample answers without any request.
struct LBCompatible1ClientKey {
    using Value = LBCompatible1Client;
    static Value liveValue();
    static Value testValue();

    static constexpr std::string_view sampleUsername = "sample-listenbrainz-compatible-user";
};

} // namespace orvell
