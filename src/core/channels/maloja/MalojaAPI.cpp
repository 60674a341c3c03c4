/*
 * Posts one listen to a Maloja server as a JSON scrobble and turns a failed attempt into a
 * MalojaError. The listen first becomes a payload, the payload becomes the request body, and the
 * session sends it with retries. Failure shows in two ways: as an HttpRequestError from the
 * transfer, the status or the decoding, or as a readable 2xx answer whose status field reports it.
 * Both ways log the mapped error before throwing it.
 */
#include "core/channels/maloja/MalojaAPI.h"

#include "core/channels/http/RequestCredentials.h"
#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/ScrobbleFields.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <string>
#include <utility>
#include <vector>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = MalojaAPI::logCategory;

struct MalojaIssue {
    std::optional<std::string> type;
    std::optional<std::string> desc;

    static MalojaIssue decode(const json& object) {
        return {.type = optionalString(object, "type"), .desc = optionalString(object, "desc")};
    }
};

struct MalojaScrobbleResponse {
    std::optional<std::string> status{};
    std::optional<MalojaIssue> error{};
    std::optional<std::string> desc{};

    static MalojaScrobbleResponse decode(const json& object) {
        MalojaScrobbleResponse response{.status = optionalString(object, "status"),
                                        .desc = optionalString(object, "desc")};
        if (const auto* issue = optionalObject(object, "error")) response.error = MalojaIssue::decode(*issue);
        // Warnings do not change the outcome, but a malformed list still makes the answer unreadable.
        if (const auto* warnings = optionalArray(object, "warnings")) {
            for (const auto& warning : *warnings)
                MalojaIssue::decode(warning);
        }
        return response;
    }

    // The match is exact, so an answer without a status, or with one spelled "Error", counts as a
    // success.
    bool reportsFailure() const { return status == "error" || status == "failure"; }

    // The server's message may echo the key it was sent, which `credentials` hide.
    MalojaError failure(const std::vector<std::string>& credentials) const {
        // The reason inside `error` wins over the top-level one; the localized text stands in when
        // the server gave neither.
        std::string message;
        if (error && error->desc) {
            message = withoutCredentials(*error->desc, credentials);
        } else if (desc) {
            message = withoutCredentials(*desc, credentials);
        } else {
            message = platform::localized("channel.maloja.error.unknown", "Unknown error",
                                          "A Maloja server reported a failed scrobble without saying why");
        }
        // The type alone picks the case: "invalid_Key" is lowercased, contains "key" and becomes
        // invalidApiKey, and the message built above is dropped. A failure without a type stays an
        // apiError.
        const auto kind = plintha::lowercased(error && error->type ? *error->type : "");
        if (kind.find("auth") != std::string::npos || kind.find("key") != std::string::npos) {
            return MalojaError(MalojaError::Case::invalidApiKey);
        }
        // Code 0 stands where an HTTP status would, because the request itself was answered with
        // success.
        return MalojaError::apiError(0, std::move(message));
    }
};

} // namespace

MalojaScrobblePayload MalojaScrobblePayload::from(const TrackWithContext& listen) {
    return {
        .artists = {listen.track.artist},
        .title = listen.track.title,
        .album = scrobbleAlbumTitle(listen),
        .length = wholeSeconds(listen.track.duration),
        .time = unixSeconds(listen.listen.recognizedAt),
    };
}

// The ordered JSON type keeps the fields as inserted; plain nlohmann::json would sort them by
// name.
nlohmann::ordered_json MalojaScrobblePayload::requestJSON(const std::string& apiKey) const {
    nlohmann::ordered_json body{{"key", apiKey}, {"artists", artists}, {"title", title}};
    if (album) body["album"] = *album;
    if (length) body["length"] = *length;
    if (time) body["time"] = *time;
    return body;
}

MalojaAPI::MalojaAPI()
    : session_(makeHTTPSession(defaultRequestTimeout)), submissionRetrier_([] {
          // With 429 among the retryable codes, a rate-limited scrobble is sent again before
          // rateLimitExceeded reaches the caller.
          auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
          codes.insert(429);
          return JitteredRetryPolicy::background(std::move(codes));
      }()) {}

// Errors without a status, such as a refused connection or an unreadable body, become
// networkError. 403 is mapped here by hand, and 401 ends as the same invalidApiKey through the
// case handed to fromStatus.
MalojaError MalojaAPI::malojaError(const HttpRequestError& error) {
    if (!error.statusCode()) return MalojaError::networkError(error);
    if (error.statusCode() == 403) return MalojaError(MalojaError::Case::invalidApiKey);
    return *MalojaError::fromStatus(error, MalojaError::Case::invalidApiKey);
}

void MalojaAPI::submitScrobble(const std::string& baseURL, const std::string& apiKey,
                               const MalojaScrobblePayload& payload, std::stop_token stop) {
    plintha::log(category, "Submitting scrobble to " + baseURL);
    // The `replace` handler swaps invalid UTF-8 in a title or artist for the replacement
    // character. The default handler would throw a JSON exception here, outside the try block, and
    // callers expect MalojaError.
    platform::HttpRequest post{
        .method = "POST",
        .url = baseURL + "/apis/mlj_1/newscrobble",
        .body = payload.requestJSON(apiKey).dump(-1, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace),
    };
    post.headers.add("Content-Type", "application/json");
    // Both outlive the try block because the check for a reported failure needs them after it.
    MalojaScrobbleResponse answer;
    std::vector<std::string> credentials;
    try {
        const auto response = session_.send(post, &submissionRetrier_, stop);
        credentials = response.requestCredentials;
        // An answer that is not the expected JSON also throws HttpRequestError, so it takes the
        // same path as a failed transfer.
        answer = decodeJSONResponse<MalojaScrobbleResponse>(response, MalojaScrobbleResponse::decode);
    } catch (const HttpRequestError& error) {
        const auto mapped = malojaError(error);
        logServerResponse(category, "Maloja", error);
        logFailure(category, "Scrobble submission failed: " + mapped.caseDescription());
        throw mapped;
    }
    if (answer.reportsFailure()) {
        const auto failure = answer.failure(credentials);
        logFailure(category, "Scrobble submission failed: " + failure.caseDescription());
        throw failure;
    }
    plintha::log(category, "Scrobble submitted to " + baseURL);
}

} // namespace orvell
