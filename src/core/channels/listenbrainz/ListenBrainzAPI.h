#pragma once

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"
#include "core/database/TrackWithContext.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpUrl.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The client of the ListenBrainz API version 1, for the public service or a compatible server.
// Every operation takes the user token and fails with ListenBrainzError. A token holding a
// control character is refused as invalidToken before anything is sent. After a server
// rate-limits a submission, further submissions through this object are refused until the pause
// it asked for (60 s when it names none) has passed. Thread-safe: operations may run at once.
class ListenBrainzAPI {
public:
    static constexpr std::string_view logCategory = "ListenBrainzAPI";

    // Trailing "/" characters of `baseURL` are dropped. Reads the clock and date dependencies.
    explicit ListenBrainzAPI(std::string baseURL);

    ListenBrainzAPI(const ListenBrainzAPI&) = delete;
    ListenBrainzAPI& operator=(const ListenBrainzAPI&) = delete;

    const std::string& baseURL() const { return baseURL_; }

    // The user name the token belongs to.
    std::string validateToken(const std::string& token, std::stop_token stop = {});
    // One finished listen ("single") or the listen as now playing ("playing_now").
    void submitListen(const TrackWithContext& listen, const std::string& token, std::stop_token stop = {});
    void submitNowPlaying(const TrackWithContext& listen, const std::string& token,
                          std::stop_token stop = {});
    void submitListens(const ListenPayload& payload, const std::string& token,
                       std::optional<platform::UUID> trackID, std::stop_token stop = {});
    // Score 1 loves a recording, 0 withdraws the love.
    void submitFeedback(const std::string& recordingMBID, std::int64_t score, const std::string& token,
                        std::optional<platform::UUID> trackID, std::stop_token stop = {});
    // The user's stored score for the recording; nothing when there is none.
    std::optional<std::int64_t> getFeedback(const std::string& username, const std::string& recordingMBID,
                                            const std::string& token, std::optional<platform::UUID> trackID,
                                            std::stop_token stop = {});
    // In the server's order.
    std::vector<ListenInfo> fetchRecentListens(const std::string& username, std::int64_t minTimestamp,
                                               std::int64_t maxTimestamp, std::int64_t count,
                                               const std::string& token, std::stop_token stop = {});
    void deleteListen(std::int64_t listenedAt, const std::string& recordingMSID, const std::string& token,
                      std::optional<platform::UUID> trackID, std::stop_token stop = {});
    // Nothing when the server knows no such recording.
    std::optional<MetadataLookupResult> metadataLookup(const std::string& artist, const std::string& title,
                                                       const std::string& token,
                                                       std::optional<platform::UUID> trackID,
                                                       std::stop_token stop = {});

    // The error a failed request stands for.
    static ListenBrainzError listenBrainzError(const HttpRequestError& error);

private:
    platform::HttpRequest request(std::string method, const std::string& path, const std::string& token,
                                  const platform::HttpUrl::Parameters& query = {}) const;
    platform::HttpRequest jsonRequest(const std::string& path, const std::string& token,
                                      const std::string& body) const;
    // Posts `body` with the user-action retries and reads a "status" answer; a failure is logged as
    // `failureLine` followed by the error.
    void sendAction(const std::string& path, const std::string& token, const nlohmann::ordered_json& body,
                    const std::string& failureLine, const std::stop_token& stop);
    void applyRateLimitWindow(const HttpRequestError& error, const std::string& idPrefix);

    const std::string baseURL_;
    const HttpSession session_;
    const JitteredRetryPolicy actionRetrier_;
    const JitteredRetryPolicy submissionRetrier_;
    const double rateLimitWindow_ = 60;
    const platform::DateGenerator date_;
    std::mutex mutex_;
    std::optional<platform::Date> rateLimitedUntil_;
};

} // namespace orvell
