#pragma once

#include "core/channels/listenbrainz/ListenBrainzAPI.h"
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"
#include "core/channels/scrobbling/ListenSubmission.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/UUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The ListenBrainz API: the setting "listenBrainzAPIOrigin", else the public service.
std::string listenBrainzAPIOrigin();

// The ListenBrainz operations as the channel, the enrichment queue and the configuration view use
// them. Every operation may fail with ListenBrainzError; the stop token cancels the request.
struct ListenBrainzClient {
    // The user name the token belongs to.
    std::function<std::string(const std::string& token, std::stop_token stop)> validateToken;
    ListenSubmission submitListen;
    ListenSubmission submitNowPlaying;
    std::function<void(const std::string& recordingMBID, std::int64_t score, const std::string& token,
                       std::optional<platform::UUID> trackID, std::stop_token stop)>
        submitFeedback;
    std::function<std::optional<std::int64_t>(const std::string& username, const std::string& recordingMBID,
                                              const std::string& token, std::optional<platform::UUID> trackID,
                                              std::stop_token stop)>
        getFeedback;
    std::function<std::vector<ListenInfo>(const std::string& username, std::int64_t minTimestamp,
                                          std::int64_t maxTimestamp, std::int64_t count,
                                          const std::string& token, std::stop_token stop)>
        fetchRecentListens;
    std::function<void(std::int64_t listenedAt, const std::string& recordingMSID, const std::string& token,
                       std::optional<platform::UUID> trackID, std::stop_token stop)>
        deleteListen;
    std::function<std::optional<MetadataLookupResult>(
        const std::string& artist, const std::string& title, const std::string& token,
        std::optional<platform::UUID> trackID, std::stop_token stop)>
        metadataLookup;

    // Every operation forwarded unchanged to `api`, so all holders of the client share its
    // submission pause after a rate limit.
    static ListenBrainzClient forwardingTo(std::shared_ptr<ListenBrainzAPI> api);
};

// Live: one API object on listenBrainzAPIOrigin() for the whole process. Test: fixed sample answers
// without any request.
struct ListenBrainzClientKey {
    using Value = ListenBrainzClient;
    static Value liveValue();
    static Value testValue();

    // The user name the test value's validateToken answers.
    static constexpr std::string_view sampleUsername = "sample-listenbrainz-user";
};

} // namespace orvell
