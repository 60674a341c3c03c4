/*
 * Looks up one track by ISRC over HTTP and turns the answer into a track result, an empty optional
 * or a DeezerError. The JSON is first decoded into a plain response, whose error object, if there
 * is one, is dealt with before the track data is used. Retrying has two layers: the session
 * repeats failed requests by the retry policy, and the lookup loop repeats requests whose accepted
 * answer carries the rate limit code. Both layers draw jitter from the same source, and the retry
 * count is local to each call, so lookups share no changing state here.
 */
#include "core/enrichment/DeezerAPI.h"

#include "core/channels/http/ResponseDecoding.h"
#include "core/database/ServiceOrigin.h"
#include "core/enrichment/DeezerError.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/HttpUrl.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

// These codes stand in the answer's error object and are not HTTP statuses.
constexpr std::int64_t rateLimitCode = 4;
constexpr std::int64_t notFoundCode = 800;
// Before jitter the pauses are 3, 6, 12 and 24 seconds. A draw of 1 adds a full fifth, so the last
// becomes 28.8, still under the cap.
constexpr double inBodyBackoffScale = 3.0;
constexpr double inBodyMaxDelay = 30.0;
constexpr double inBodyJitter = 0.2;

// A missing key and a null value both give nullopt; a value that is present but not an integer
// fails in requiredInteger.
std::optional<std::int64_t> optionalInteger(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return requiredInteger(object, key);
}

// The parts of an answer that are read; every key is optional, but one of the wrong type makes
// the answer unreadable.
struct DeezerTrackResponse {
    struct Album {
        std::optional<std::string> title{};
        std::optional<std::string> coverXL{};
    };
    struct Error {
        std::optional<std::string> message{};
        std::optional<std::int64_t> code{};
    };

    std::optional<std::int64_t> id{};
    std::optional<std::string> link{};
    std::optional<std::string> releaseDate{};
    std::optional<Album> album{};
    std::optional<Error> error{};

    static DeezerTrackResponse decode(const json& object) {
        if (!object.is_object()) throw JSONShapeError("the answer is not an object");
        DeezerTrackResponse response{
            .id = optionalInteger(object, "id"),
            .link = optionalString(object, "link"),
            .releaseDate = optionalString(object, "release_date"),
        };
        // These two are read only for their type: the values are dropped, but a title that is not
        // text still makes the answer unreadable.
        optionalString(object, "title");
        optionalInteger(object, "duration");
        if (const auto* album = optionalObject(object, "album")) {
            response.album = Album{.title = optionalString(*album, "title"),
                                   .coverXL = optionalString(*album, "cover_xl")};
        }
        if (const auto* error = optionalObject(object, "error")) {
            optionalString(*error, "type");
            response.error =
                Error{.message = optionalString(*error, "message"), .code = optionalInteger(*error, "code")};
        }
        return response;
    }
};

// Missing or empty text is no URL, and neither is text the parser refuses, such as a link with a
// space in it.
bool isURL(const std::optional<std::string>& text) {
    return text && !text->empty() && plintha::URLComponents::parse(*text).has_value();
}

// The first "-"-separated piece of the date that is not empty, read as a decimal integer.
std::optional<int> releaseYear(const std::optional<std::string>& releaseDate) {
    if (!releaseDate) return std::nullopt;
    std::string_view rest = *releaseDate;
    while (!rest.empty()) {
        const auto dash = rest.find('-');
        const auto piece = rest.substr(0, dash);
        // The rest is cut before the empty check, so leading dashes are stepped over: "--1999-01"
        // gives two empty pieces and then 1999.
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
        if (piece.empty()) continue;
        int year = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), year);
        // The whole piece must be a number that fits an int. The first non-empty piece decides, so
        // "May-2019" gives nullopt and not 2019.
        if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        return year;
    }
    return std::nullopt;
}

std::optional<DeezerTrackResult> trackResult(const DeezerTrackResponse& response) {
    // Without an identifier and a valid link there is no result at all, whereas a missing date,
    // album or cover only leaves its own field empty.
    if (!response.id || !isURL(response.link)) return std::nullopt;
    DeezerTrackResult result{
        .id = *response.id, .url = *response.link, .releaseYear = releaseYear(response.releaseDate)};
    if (response.album) {
        result.albumTitle = response.album->title;
        if (isURL(response.album->coverXL)) result.artworkURL = response.album->coverXL;
    }
    return result;
}

DeezerError inBodyError(const DeezerTrackResponse::Error& error) {
    // An absent code equals neither constant, so an error object without one ends up as apiError
    // with code 0.
    if (error.code == rateLimitCode) return DeezerError(DeezerError::Case::rateLimitExceeded);
    if (error.code == notFoundCode) return DeezerError(DeezerError::Case::isrcNotFound);
    return DeezerError::apiError(error.code.value_or(0), error.message.value_or(deezerUnknownErrorText()));
}

DeezerError requestError(const HttpRequestError& error) {
    const auto status = error.statusCode();
    // Without a status there was no HTTP rejection: the server could not be reached or its answer
    // could not be read.
    if (!status) return DeezerError::apiError(-1, error.description());
    switch (*status) {
    case 404:
        return DeezerError(DeezerError::Case::isrcNotFound);
    case 429:
        return DeezerError(DeezerError::Case::rateLimitExceeded);
    case 500:
    case 502:
    case 503:
    case 504:
        return DeezerError(DeezerError::Case::serviceOffline);
    default:
        return DeezerError::apiError(*status, error.description());
    }
}

std::string logPrefix(const std::string& isrc, const std::optional<platform::UUID>& trackID) {
    return "[" + (trackID ? trackID->toString() : isrc) + "] ";
}

} // namespace

std::string deezerAPIOrigin() {
    return serviceOrigin("deezerAPIOrigin", "https://api.deezer.com");
}

// The policy gets its copy of `random` before the original is moved into random_, because members
// are initialised in the order of their declaration. Declaring random_ ahead of enrichmentRetrier_
// would hand the policy a moved-from source.
DeezerAPI::DeezerAPI(std::string origin, JitteredRetryPolicy::RandomSource random)
    : origin_(trimmingTrailingSlashes(std::move(origin))),
      session_(makeHTTPSession(std::chrono::seconds(20))),
      enrichmentRetrier_(JitteredRetryPolicy::background(
          [] {
              auto statuses = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
              statuses.insert(429);
              return statuses;
          }(),
          random)),
      random_(std::move(random)), clock_(platform::dependency<platform::ClockKey>()) {}

std::optional<DeezerTrackResult> DeezerAPI::lookupTrack(const std::string& isrc,
                                                        const std::optional<platform::UUID>& trackID,
                                                        std::stop_token stop) const {
    const auto prefix = logPrefix(isrc, trackID);
    plintha::log(category, prefix + "Looking up track on Deezer");
    // The ISRC is outside text: escaped, it can only ever name one path segment.
    const platform::HttpRequest request{
        .method = "GET", .url = origin_ + "/track/isrc:" + platform::HttpUrl::percentEncode(isrc)};
    // The loop has no end condition: a pass returns, throws, or continues after a pause. Counts 0
    // to 3 may pause and count 4 throws, so there are at most five passes, each of which may send
    // several requests under the retry policy.
    for (int retryCount = 0;; ++retryCount) {
        DeezerTrackResponse response;
        try {
            response = decodeJSONResponse<DeezerTrackResponse>(
                session_.send(request, &enrichmentRetrier_, stop), DeezerTrackResponse::decode);
        } catch (const HttpRequestError& failure) {
            // Only request failures are translated here; a cancellation passes through with its
            // own type.
            const auto error = requestError(failure);
            plintha::logWarning(category, prefix + "Deezer lookup failed: " + error.caseDescription());
            throw error;
        }
        // The error object wins even if the same answer also holds an identifier and a link.
        if (response.error) {
            const auto error = inBodyError(*response.error);
            if (error.errorCase() == DeezerError::Case::rateLimitExceeded && retryCount < maxInBodyRetries) {
                plintha::logWarning(category,
                                    prefix + "Deezer in-body error, will retry: " + error.caseDescription());
                // A stop requested during the sleep makes it throw, so the next request is not
                // sent.
                clock_->sleepFor(inBodyRetryDelay(retryCount), stop);
                continue;
            }
            plintha::logWarning(category,
                                prefix + "Deezer lookup failed (in-body error): " + error.caseDescription());
            throw error;
        }
        auto result = trackResult(response);
        if (result) {
            plintha::log(category, prefix + "Found on Deezer: id=" + std::to_string(result->id) +
                                       ", url=" + result->url);
        } else {
            plintha::log(category, prefix + "Not found on Deezer");
        }
        return result;
    }
}

// The base doubles with each retry, counted from 0. The clamp comes after the jitter, so the cap
// holds for the final pause whatever was drawn.
std::chrono::nanoseconds DeezerAPI::inBodyRetryDelay(int retryCount) const {
    const double base = inBodyBackoffScale * std::pow(2.0, retryCount);
    const double seconds = std::clamp(base + base * inBodyJitter * random_(), 0.0, inBodyMaxDelay);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

} // namespace orvell
