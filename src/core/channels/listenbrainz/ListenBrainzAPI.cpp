/*
 * Speaks the ListenBrainz HTTP API for one base URL. Each operation builds a request with the
 * user's token, sends it through the shared session, decodes the JSON answer where one is needed
 * and turns HTTP errors into ListenBrainzError, so callers deal with one error type for them.
 * Listens and Now Playing share one submission path, which alone checks and sets the rate limit
 * pause; that time is guarded by a mutex. Feedback and deletion share a second path with its own
 * retrier, and the reading operations send without a retrier.
 */
#include "core/channels/listenbrainz/ListenBrainzAPI.h"

#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/TokenRequests.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <chrono>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = ListenBrainzAPI::logCategory;

// "[<trackID>] " when there is a track; otherwise "[<fallback>] ", or nothing for no fallback.
std::string logPrefix(const std::optional<platform::UUID>& trackID, const std::string& fallback = {}) {
    if (trackID) return "[" + trackID->toString() + "] ";
    return fallback.empty() ? std::string() : "[" + fallback + "] ";
}

// The library's default handler throws on text that is not valid UTF-8, so one badly encoded track
// title would stop the submission. With replace, the bad bytes become U+FFFD and the rest is sent;
// the indent of -1 keeps the text on one line.
std::string jsonText(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The user name is optional because an answer that rejects the token need not name anyone;
// validatedUsername judges the two values together.
struct ValidateTokenResponse {
    bool valid = false;
    std::optional<std::string> userName;

    static ValidateTokenResponse decode(const json& object) {
        return {.valid = requiredBool(object, "valid"), .userName = optionalString(object, "user_name")};
    }
};

// Feedback and delete answers only need to carry a "status" string; its value is not examined.
std::string decodeStatus(const json& object) {
    return requiredString(object, "status");
}

std::optional<std::int64_t> decodeFirstScore(const json& object) {
    std::optional<std::int64_t> first;
    for (const auto& item : requiredArray(object, "feedback")) {
        // The score is read from each item even after the first is found, so a malformed later
        // item still fails the whole answer. Scores of 1 and -1 give 1, and an empty array gives
        // no score.
        const auto score = requiredInteger(item, "score");
        if (!first) first = score;
    }
    return first;
}

// One listen without a required field fails the whole answer, so the caller gets a complete list
// or an error, never a shortened list.
std::vector<ListenInfo> decodeListens(const json& object) {
    std::vector<ListenInfo> listens;
    for (const auto& item : requiredArray(requiredObject(object, "payload"), "listens")) {
        const auto& metadata = requiredObject(item, "track_metadata");
        listens.push_back({
            .listenedAt = requiredInteger(item, "listened_at"),
            .recordingMSID = requiredString(item, "recording_msid"),
            .trackName = requiredString(metadata, "track_name"),
            .artistName = requiredString(metadata, "artist_name"),
        });
    }
    return listens;
}

std::optional<MetadataLookupResult> decodeLookup(const json& object) {
    auto recordingMBID = optionalString(object, "recording_mbid");
    auto releaseName = optionalString(object, "release_name");
    // An answer without a recording MBID is a valid "no match", not an error, and a release name
    // on its own is dropped.
    if (!recordingMBID) return std::nullopt;
    return MetadataLookupResult{.recordingMBID = std::move(*recordingMBID),
                                .releaseName = std::move(releaseName)};
}

} // namespace

ListenBrainzAPI::ListenBrainzAPI(std::string baseURL)
    : baseURL_(trimmingTrailingSlashes(std::move(baseURL))),
      session_(makeHTTPSession(std::chrono::seconds(20))),
      actionRetrier_(JitteredRetryPolicy::userAction(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes())),
      submissionRetrier_(
          JitteredRetryPolicy::background(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes())),
      date_(platform::dependency<platform::DateGeneratorKey>()) {}

ListenBrainzError ListenBrainzAPI::listenBrainzError(const HttpRequestError& error) {
    using Case = ListenBrainzError::Case;
    switch (error.kind()) {
    case HttpRequestError::Kind::decodingFailed:
        return ListenBrainzError(Case::invalidResponse);
    case HttpRequestError::Kind::transport:
        return ListenBrainzError::networkError(error);
    case HttpRequestError::Kind::unacceptableStatus:
        break;
    }
    // The dereference needs a status to map. The switch ensures that only unacceptableStatus gets
    // here, so a new error kind must be handled above.
    return *ListenBrainzError::fromStatus(error, Case::invalidToken);
}

platform::HttpRequest ListenBrainzAPI::request(std::string method, const std::string& path,
                                               const std::string& token,
                                               const platform::HttpUrl::Parameters& query) const {
    auto request = tokenAuthorizedRequest(category, std::move(method), baseURL_ + path, token, query);
    // No request could be built with this token, so the call ends before anything is sent. Callers
    // build their request outside their try blocks, and this error reaches their caller as it is.
    if (!request) throw ListenBrainzError(ListenBrainzError::Case::invalidToken);
    return *request;
}

platform::HttpRequest ListenBrainzAPI::jsonRequest(const std::string& path, const std::string& token,
                                                   const std::string& body) const {
    auto post = request("POST", path, token);
    post.headers.add("Content-Type", "application/json");
    post.body = body;
    return post;
}

std::string ListenBrainzAPI::validateToken(const std::string& token, std::stop_token stop) {
    plintha::log(category, "Validating token");
    const auto get = request("GET", "/1/validate-token", token);
    ValidateTokenResponse answer;
    try {
        answer = decodeJSONResponse<ValidateTokenResponse>(session_.send(get, nullptr, stop),
                                                           ValidateTokenResponse::decode);
    } catch (const HttpRequestError& error) {
        logFailure(category, "Token validation failed: " + error.description());
        throw listenBrainzError(error);
    }
    // A successful HTTP answer can still say that the token is invalid, so validity is judged
    // here, after the block that handles HTTP failures.
    return validatedUsername<ListenBrainzError>(category, answer.valid, answer.userName);
}

void ListenBrainzAPI::submitListen(const TrackWithContext& listen, const std::string& token,
                                   std::stop_token stop) {
    submitListens({.listenType = ListenPayload::ListenType::single, .payload = {makeListen(listen, true)}},
                  token, listen.listen.id, std::move(stop));
}

void ListenBrainzAPI::submitNowPlaying(const TrackWithContext& listen, const std::string& token,
                                       std::stop_token stop) {
    // Differs from submitListen only in the listen type and in the false given to makeListen. Both
    // take the same path, so a pause set off by a Now Playing update also holds back listens, and
    // the other way round.
    submitListens(
        {.listenType = ListenPayload::ListenType::playingNow, .payload = {makeListen(listen, false)}}, token,
        listen.listen.id, std::move(stop));
}

void ListenBrainzAPI::submitListens(const ListenPayload& payload, const std::string& token,
                                    std::optional<platform::UUID> trackID, std::stop_token stop) {
    const auto prefix = logPrefix(trackID);
    {
        // The lock covers only the check and is released before the request, so a slow server does
        // not block other threads. A submission that passed the check just before another one met
        // a rate limit is therefore still sent.
        std::lock_guard lock(mutex_);
        // The comparison is strict and the time is never cleared. With a pause until 12:00:30, a
        // call at 12:00:29 is refused and one at 12:00:30 goes out.
        if (rateLimitedUntil_ && date_.now() < *rateLimitedUntil_) {
            plintha::log(category, prefix + "ListenBrainz rate-limited, skipping submission");
            throw ListenBrainzError(ListenBrainzError::Case::rateLimitExceeded);
        }
    }
    plintha::log(category,
                 prefix + "Submitting " + std::string(rawValue(payload.listenType)) + " listen(s)...");
    const auto post = jsonRequest("/1/submit-listens", token, jsonText(payload.json()));
    try {
        requireBodyUnlessNoContent(session_.send(post, &submissionRetrier_, stop));
    } catch (const HttpRequestError& error) {
        const auto mapped = listenBrainzError(error);
        // This runs only after the retrier has given up. The window is taken from the HTTP error,
        // not from the mapped one, because it needs the server's response for the delay.
        if (mapped.errorCase() == ListenBrainzError::Case::rateLimitExceeded)
            applyRateLimitWindow(error, prefix);
        logServerResponse(category, prefix + "ListenBrainz", error);
        logFailure(category, prefix + "Listen submission failed: " + mapped.what());
        throw mapped;
    }
    plintha::log(category, prefix + "Listen(s) submitted");
}

void ListenBrainzAPI::applyRateLimitWindow(const HttpRequestError& error, const std::string& idPrefix) {
    const auto& response = error.response();
    // The server's own delay wins, for example 30 seconds for "Retry-After: 30". Without a
    // response or a usable delay in it, rateLimitWindow_ applies instead.
    const auto pause =
        boundedSeconds(rateLimitDelay(response ? &*response : nullptr).value_or(rateLimitWindow_));
    {
        std::lock_guard lock(mutex_);
        // A later rate limit replaces the earlier end time even if the new one is sooner, so the
        // server's latest answer counts. The cast fits the pause to the clock's own unit.
        rateLimitedUntil_ = date_.now() + std::chrono::duration_cast<platform::Date::duration>(pause);
    }
    plintha::log(category,
                 idPrefix + "Rate-limited, pausing ListenBrainz submissions for " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(pause).count()) + "s");
}

void ListenBrainzAPI::submitFeedback(const std::string& recordingMBID, std::int64_t score,
                                     const std::string& token, std::optional<platform::UUID> trackID,
                                     std::stop_token stop) {
    // Without a track ID the recording MBID marks the log lines, so that the start, failure and
    // end of one call can still be matched.
    const auto prefix = logPrefix(trackID, recordingMBID);
    plintha::log(category, prefix + "Submitting feedback: " + std::to_string(score));
    sendAction("/1/feedback/recording-feedback", token,
               FeedbackPayload{.recordingMBID = recordingMBID, .score = score}.json(),
               prefix + "Feedback submission failed: ", stop);
    plintha::log(category, prefix + "Feedback submitted");
}

std::optional<std::int64_t> ListenBrainzAPI::getFeedback(const std::string& username,
                                                         const std::string& recordingMBID,
                                                         const std::string& token,
                                                         std::optional<platform::UUID> trackID,
                                                         std::stop_token stop) {
    const auto prefix = logPrefix(trackID, recordingMBID);
    plintha::log(category, prefix + "Getting feedback from user " + username);
    // The username becomes part of the path, so it is percent-encoded to keep reserved characters
    // from changing which address is called.
    const auto get = request("GET",
                             "/1/feedback/user/" + platform::HttpUrl::percentEncode(username) +
                                 "/get-feedback-for-recording/",
                             token, {{"recording_mbid", recordingMBID}});
    std::optional<std::int64_t> score;
    try {
        score = decodeJSONResponse<std::optional<std::int64_t>>(session_.send(get, nullptr, stop),
                                                                decodeFirstScore);
    } catch (const HttpRequestError& error) {
        // A 404 means that the user has given this recording no feedback, so it returns the same
        // empty result as an answer with an empty feedback array. Other HTTP failures are thrown,
        // which lets callers tell "none" from "unknown".
        if (error.statusCode() == 404) {
            plintha::log(category, prefix + "No feedback found (404)");
            return std::nullopt;
        }
        logFailure(category, prefix + "Get feedback failed: " + error.description());
        throw listenBrainzError(error);
    }
    plintha::log(category, prefix + "Got feedback: " + (score ? std::to_string(*score) : "none"));
    return score;
}

std::vector<ListenInfo> ListenBrainzAPI::fetchRecentListens(const std::string& username,
                                                            std::int64_t minTimestamp,
                                                            std::int64_t maxTimestamp, std::int64_t count,
                                                            const std::string& token, std::stop_token stop) {
    plintha::log(category, "Fetching recent listens for " + username + ", ts range: " +
                               std::to_string(minTimestamp) + "-" + std::to_string(maxTimestamp));
    // The range and count go out as given, with no check here that the minimum lies below the
    // maximum.
    const auto get =
        request("GET", "/1/user/" + platform::HttpUrl::percentEncode(username) + "/listens", token,
                {{"min_ts", std::to_string(minTimestamp)},
                 {"max_ts", std::to_string(maxTimestamp)},
                 {"count", std::to_string(count)}});
    std::vector<ListenInfo> listens;
    try {
        listens =
            decodeJSONResponse<std::vector<ListenInfo>>(session_.send(get, nullptr, stop), decodeListens);
    } catch (const HttpRequestError& error) {
        logFailure(category, "Fetch recent listens failed: " + error.description());
        throw listenBrainzError(error);
    }
    plintha::log(category, "Fetched " + std::to_string(listens.size()) + " listens");
    return listens;
}

void ListenBrainzAPI::deleteListen(std::int64_t listenedAt, const std::string& recordingMSID,
                                   const std::string& token, std::optional<platform::UUID> trackID,
                                   std::stop_token stop) {
    const auto prefix = logPrefix(trackID, recordingMSID);
    plintha::log(category,
                 prefix + "Deleting listen at " + std::to_string(listenedAt) + " with MSID " + recordingMSID);
    // ListenBrainz identifies a listen by its time together with its MSID, so both must come from
    // the same listen, as fetchRecentListens returns them.
    sendAction("/1/delete-listen", token,
               DeleteListenPayload{.listenedAt = listenedAt, .recordingMsid = recordingMSID}.json(),
               prefix + "Delete listen failed: ", stop);
    plintha::log(category, prefix + "Listen deleted");
}

void ListenBrainzAPI::sendAction(const std::string& path, const std::string& token,
                                 const nlohmann::ordered_json& body, const std::string& failureLine,
                                 const std::stop_token& stop) {
    const auto post = jsonRequest(path, token, jsonText(body));
    try {
        // The decoded status is discarded; decoding only makes an answer without that string fail
        // as invalidResponse instead of passing for success.
        decodeJSONResponse<std::string>(session_.send(post, &actionRetrier_, stop), decodeStatus);
    } catch (const HttpRequestError& error) {
        const auto mapped = listenBrainzError(error);
        plintha::logWarning(category, failureLine + mapped.what());
        // Only HTTP errors are mapped here; other exceptions pass through unlogged.
        throw mapped;
    }
}

std::optional<MetadataLookupResult>
ListenBrainzAPI::metadataLookup(const std::string& artist, const std::string& title, const std::string& token,
                                std::optional<platform::UUID> trackID, std::stop_token stop) {
    const auto prefix = logPrefix(trackID);
    plintha::log(category, prefix + "Looking up metadata for " + artist + " \u2013 " + title);
    const auto get =
        request("GET", "/1/metadata/lookup/", token, {{"artist_name", artist}, {"recording_name", title}});
    std::optional<MetadataLookupResult> result;
    try {
        result = decodeJSONResponse<std::optional<MetadataLookupResult>>(session_.send(get, nullptr, stop),
                                                                         decodeLookup);
    } catch (const HttpRequestError& error) {
        plintha::logWarning(category, prefix + "Metadata lookup failed: " + error.description());
        throw listenBrainzError(error);
    }
    // An empty result is a normal outcome, the service knowing no match, and is logged as such; a
    // failed lookup has already left by the throw above.
    if (result) {
        plintha::log(category, prefix + "Metadata lookup found MBID: " + result->recordingMBID);
    } else {
        plintha::log(category, prefix + "No metadata match found");
    }
    return result;
}

} // namespace orvell
