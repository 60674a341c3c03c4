/*
 * Makes signed calls to the Last.fm web service and turns its JSON answers into values or
 * exceptions. A public method checks the API key, builds its parameters and hands them to send,
 * which adds the common ones, signs and submits them. Calls that change something go through
 * sendAction, which also looks for an error inside a successful answer. Failures arrive as
 * HttpRequestError; each method logs them and then either rethrows them or maps them with
 * lastFMError. Tokens and session keys appear in the log lines built here only as a length.
 */
#include "core/channels/lastfm/LastFMAPI.h"

#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/ScrobbleFields.h"
#include "core/database/ServiceOrigin.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpUrl.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <vector>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = LastFMAPI::logCategory;

// "[<trackID>] ", or "[\"<track>\" by <artist>] " without one.
std::string logPrefix(const std::optional<platform::UUID>& trackID, const std::string& artist,
                      const std::string& track) {
    if (trackID) return "[" + trackID->toString() + "] ";
    return "[\"" + track + "\" by " + artist + "] ";
}

// Gives log lines a credential's character count, enough to spot an empty or truncated one without
// showing it.
std::string length(const std::string& credential) {
    return std::to_string(plintha::characterCount(credential));
}

// "none" stands for a failure that carries no HTTP status.
std::string statusText(const HttpRequestError& error) {
    const auto status = error.statusCode();
    return status ? std::to_string(*status) : "none";
}

// Last.fm's account of a failed call, {"error": code, "message": text}, which it may send with
// any status.
std::optional<std::pair<std::int64_t, std::string>> reportedError(const json& answer) {
    // Also covers text that was not JSON: lastFMError parses without exceptions and passes on a
    // discarded value, which is not an object.
    if (!answer.is_object()) return std::nullopt;
    const auto code = answer.find("error");
    if (code == answer.end() || !code->is_number_integer()) return std::nullopt;
    const auto message = answer.find("message");
    // The code alone makes it an error; a missing or non-text message becomes an empty string.
    return std::pair{code->get<std::int64_t>(), message != answer.end() && message->is_string()
                                                    ? message->get<std::string>()
                                                    : std::string()};
}

bool isURL(const std::string& text) {
    return !text.empty() && plintha::URLComponents::parse(text).has_value();
}

// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    // Only one sign is skipped before the digit check, so "+-5" leaves "-5" and is refused, as are
    // "" and "-".
    const auto digits = text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // std::from_chars accepts a leading minus but no plus, so the plus has to go first: "+245000"
    // is read as 245000. A number beyond 64 bits gives a range error and so no value.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
    return value;
}

struct Image {
    std::string size;
    std::string text;
};

std::vector<Image> decodeImages(const json& album) {
    std::vector<Image> images;
    if (const auto* array = optionalArray(album, "image")) {
        for (const auto& image : *array)
            images.push_back({.size = requiredString(image, "size"), .text = requiredString(image, "#text")});
    }
    return images;
}

// The first image of the largest size whose first image is a usable URL.
std::optional<std::string> artwork(const std::vector<Image>& images) {
    // Sizes are tried from largest to smallest, looking at one image of each. If "extralarge" has
    // an empty text and "large" a usable URL, the "large" one is returned; a second "extralarge"
    // image would not be looked at.
    for (const std::string_view size : {"extralarge", "large", "medium"}) {
        const auto first = std::ranges::find(images, size, &Image::size);
        if (first != images.end() && isURL(first->text)) return first->text;
    }
    return std::nullopt;
}

TrackInfo decodeTrackInfo(const json& answer) {
    const auto& track = requiredObject(answer, "track");
    const auto mbid = optionalString(track, "mbid");
    const auto url = optionalString(track, "url");
    const auto duration = optionalString(track, "duration");
    const auto userloved = optionalString(track, "userloved");
    std::optional<std::string> albumTitle;
    std::optional<std::string> artworkURL;
    if (const auto* album = optionalObject(track, "album")) {
        albumTitle = optionalString(*album, "title");
        artworkURL = artwork(decodeImages(*album));
    }
    // Empty texts and unusable URLs become absent values, so callers need to test only for
    // presence. An absent `userloved` compares unequal to "1" and reads as false, and a duration
    // that is not a whole number is dropped without failing the lookup.
    return {
        .mbid = mbid && !mbid->empty() ? mbid : std::nullopt,
        .url = url && isURL(*url) ? url : std::nullopt,
        .userLoved = userloved == "1",
        .albumTitle = albumTitle && !albumTitle->empty() ? albumTitle : std::nullopt,
        .artworkURL = std::move(artworkURL),
        .durationMs = duration ? decimalInteger(*duration) : std::nullopt,
    };
}

LastFMSession decodeSession(const json& answer) {
    const auto& session = requiredObject(answer, "session");
    // The value is not kept; the call is here for its check that the session has this field.
    requiredInteger(session, "subscriber");
    return {.key = requiredString(session, "key"), .username = requiredString(session, "name")};
}

} // namespace

// Builds two retry policies that differ in more than their pace: submissions also retry status
// 429, which is added to a copy of the default codes. The lambda is called on the spot so that the
// const member can be initialised with the extended set.
LastFMAPI::LastFMAPI(std::string apiKey, std::string apiSecret, std::string apiOrigin)
    : session_(makeHTTPSession(std::chrono::seconds(20))), apiKey_(std::move(apiKey)),
      apiSecret_(std::move(apiSecret)),
      actionRetrier_(JitteredRetryPolicy::userAction(JitteredRetryPolicy::defaultRetryableHTTPStatusCodes())),
      submissionRetrier_(JitteredRetryPolicy::background([] {
          auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
          codes.insert(429);
          return codes;
      }())),
      rootURL_(trimmingTrailingSlashes(std::move(apiOrigin)) + "/2.0/") {
    // An empty key does not stop construction. LastFMAPIAccounts::currentAPI builds such a client
    // when no account is set up, and the failure surfaces at the first call through requireAPIKey.
    if (apiKey_.empty()) {
        logFailure(category, "This build has no Last.fm API key: every Last.fm call fails without a request");
    }
}

// Uses the code Last.fm itself gives for a bad key, so callers handle a missing key and a refused
// one the same way. Public calls run this before logging or sending anything.
void LastFMAPI::requireAPIKey() const {
    if (apiKey_.empty()) throw LastFMError::apiError(invalidAPIKeyCode, "Invalid API key");
}

// Relies on Parameters being a std::map, which iterates in the byte order the signature needs; an
// unordered container would break it. With {b: 2, a: 1} and the secret "s", the hashed text is
// "a1b2s". Names and values go in raw, before any form encoding.
std::string LastFMAPI::signature(const Parameters& parameters) const {
    std::string text;
    for (const auto& [name, value] : parameters)
        text += name + value;
    return plintha::md5(text + apiSecret_);
}

LastFMError LastFMAPI::lastFMError(const HttpRequestError& error) {
    using Case = LastFMError::Case;
    // The status wins over the body: a 503 carrying error 9 is still serviceOffline. A failure
    // without a status becomes 0 and falls through to the body check.
    switch (error.statusCode().value_or(0)) {
    case 500:
    case 502:
    case 503:
    case 504:
        return LastFMError(Case::serviceOffline);
    case 401:
        return LastFMError(Case::invalidSessionKey);
    case 429:
        return LastFMError(Case::rateLimitExceeded);
    default:
        break;
    }
    const auto text = error.responseText();
    // The last argument turns off parse exceptions, so an HTML error page ends as networkError and
    // no JSON exception escapes. A 403 with {"error": 9} gives invalidSessionKey.
    const auto reported = text ? reportedError(json::parse(*text, nullptr, false)) : std::nullopt;
    if (!reported) return LastFMError::networkError(error);
    switch (reported->first) {
    case 9:
        return LastFMError(Case::invalidSessionKey);
    case 29:
        return LastFMError(Case::rateLimitExceeded);
    case 11:
    case 16:
        return LastFMError(Case::serviceOffline);
    default:
        // Keeps the code and message, which LastFMAPIAccounts::save needs to tell an unknown key
        // from a wrong secret.
        return LastFMError::apiError(reported->first, reported->second);
    }
}

platform::HttpResponse LastFMAPI::send(std::string_view method, Parameters parameters, Verb verb,
                                       const JitteredRetryPolicy* retrier,
                                       const std::stop_token& stop) const {
    // The order matters: the signature must cover `api_key` and `method`, so both go in before it
    // is computed. `format` is added afterwards because Last.fm leaves it out of the signature;
    // signing it would make the call fail. `parameters` is this method's own copy, so the
    // additions don't reach the caller.
    parameters["api_key"] = apiKey_;
    parameters["method"] = std::string(method);
    parameters["api_sig"] = signature(parameters);
    parameters["format"] = "json";
    const auto form =
        platform::HttpUrl::formEncode(platform::HttpUrl::Parameters(parameters.begin(), parameters.end()));
    platform::HttpRequest request;
    // The same encoded text serves as query or body. Calls that carry a session key use POST,
    // which keeps the key out of the URL; a new call with `sk` should do the same.
    if (verb == Verb::get) {
        request = {.method = "GET", .url = rootURL_ + "?" + form};
    } else {
        request = {.method = "POST", .url = rootURL_, .body = form};
        request.headers.add("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    // A null `retrier` is how logins and lookups ask for no retries.
    return session_.send(std::move(request), retrier, stop);
}

void LastFMAPI::sendAction(std::string_view method, Parameters parameters, const JitteredRetryPolicy* retrier,
                           const std::stop_token& stop) const {
    const auto response = send(method, std::move(parameters), Verb::post, retrier, stop);
    // Last.fm may report a failed call in a 2xx answer; it must not pass for a success.
    const auto failed = decodeJSONResponse<bool>(
        response, [](const json& answer) { return reportedError(answer).has_value(); });
    // Thrown as HttpRequestError so that the caller's one catch block handles it like a failed
    // status. It happens after send has returned, so the retry policy doesn't apply: error 29
    // inside a 200 answer is reported at once, while a 429 status is retried for submissions.
    if (failed) throw HttpRequestError::decodingFailed(response, "the answer reports a Last.fm error");
}

// Rethrows the HttpRequestError unmapped, and LastFMAPIAccounts::save depends on that: it catches
// this type and maps it itself. Exceptions of other types pass through without a failure line.
std::string LastFMAPI::getToken(std::stop_token stop) const {
    requireAPIKey();
    plintha::log(category, "Auth API: POST auth.getToken — requesting");
    std::string token;
    try {
        token = decodeJSONResponse<std::string>(
            send("auth.getToken", {}, Verb::post, nullptr, stop),
            [](const json& answer) { return requiredString(answer, "token"); });
    } catch (const HttpRequestError& error) {
        logFailure(category, "Auth API: auth.getToken FAILED, http=" + statusText(error) +
                                 ", error=" + error.description());
        throw;
    }
    plintha::log(category, "Auth API: auth.getToken → 200, token length=" + length(token));
    return token;
}

// Exchanges a token for a session key. The user name is logged in full, the token and the key only
// by length.
LastFMSession LastFMAPI::getSession(const std::string& token, std::stop_token stop) const {
    requireAPIKey();
    plintha::log(category, "Auth API: POST auth.getSession — exchanging token length=" + length(token));
    LastFMSession session;
    try {
        session = decodeJSONResponse<LastFMSession>(
            send("auth.getSession", {{"token", token}}, Verb::post, nullptr, stop), decodeSession);
    } catch (const HttpRequestError& error) {
        logFailure(category, "Auth API: auth.getSession FAILED, http=" + statusText(error) +
                                 ", error=" + error.description());
        throw;
    }
    plintha::log(category, "Auth API: auth.getSession → 200, user=" + session.username +
                               ", sessionKey length=" + length(session.key));
    return session;
}

// Asks for the profile of the key's owner and takes a readable name as proof that the key works.
// The name itself is only logged.
bool LastFMAPI::validateSession(const std::string& sessionKey, std::stop_token stop) const {
    requireAPIKey();
    plintha::log(category,
                 "Auth API: POST user.getInfo — validating sessionKey length=" + length(sessionKey));
    std::string username;
    try {
        username = decodeJSONResponse<std::string>(
            send("user.getInfo", {{"sk", sessionKey}}, Verb::post, nullptr, stop),
            [](const json& answer) { return requiredString(requiredObject(answer, "user"), "name"); });
    } catch (const HttpRequestError& error) {
        logFailure(category, "Auth API: user.getInfo FAILED, http=" + statusText(error) +
                                 ", error=" + error.description());
        auto mapped = lastFMError(error);
        // Only a refused key, by status 401 or error 9, reads as false. An outage or a rate limit
        // throws, so a caller doesn't mistake it for a lost session and discard a good key. The
        // failure line is logged in both cases.
        if (mapped.errorCase() == LastFMError::Case::invalidSessionKey) return false;
        throw mapped;
    }
    plintha::log(category, "Auth API: user.getInfo → 200, user=" + username + " — session valid");
    return true;
}

void LastFMAPI::loveTrack(const std::string& artist, const std::string& track, const std::string& sessionKey,
                          std::optional<platform::UUID> trackID, std::stop_token stop) const {
    // The braces fill ReactionLines in the order start, success, failure. The failure text ends in
    // ": " because sendReaction appends the error's description to it.
    sendReaction("track.love", {"Loving", "Loved", "Failed to love: "}, artist, track, sessionKey, trackID,
                 stop);
}

void LastFMAPI::unloveTrack(const std::string& artist, const std::string& track,
                            const std::string& sessionKey, std::optional<platform::UUID> trackID,
                            std::stop_token stop) const {
    sendReaction("track.unlove", {"Unloving", "Unloved", "Failed to unlove: "}, artist, track, sessionKey,
                 trackID, stop);
}

// Shared path of love and unlove, which differ only in the method name and the log texts. The
// error is mapped before it is logged, so the line and the exception name the same case.
void LastFMAPI::sendReaction(std::string_view method, const ReactionLines& lines, const std::string& artist,
                             const std::string& track, const std::string& sessionKey,
                             const std::optional<platform::UUID>& trackID,
                             const std::stop_token& stop) const {
    requireAPIKey();
    const auto prefix = logPrefix(trackID, artist, track);
    plintha::log(category, prefix + std::string(lines.start));
    try {
        sendAction(method, {{"sk", sessionKey}, {"artist", artist}, {"track", track}}, &actionRetrier_, stop);
    } catch (const HttpRequestError& error) {
        const auto mapped = lastFMError(error);
        logFailure(category, prefix + std::string(lines.failure) + mapped.caseDescription());
        throw mapped;
    }
    plintha::log(category, prefix + std::string(lines.success));
}

TrackInfo LastFMAPI::getTrackInfo(const std::string& artist, const std::string& track,
                                  const std::optional<std::string>& username,
                                  std::optional<platform::UUID> trackID, std::stop_token stop) const {
    requireAPIKey();
    const auto prefix = logPrefix(trackID, artist, track);
    plintha::log(category, prefix + "Fetching track info");
    Parameters parameters{{"artist", artist}, {"track", track}};
    // Left out entirely when there is no user, so no empty name is signed or sent.
    if (username) parameters["username"] = *username;
    TrackInfo info;
    try {
        // The only GET among the calls, and sent without a session key. Its failures stay
        // HttpRequestError, unlike those of scrobbles and reactions.
        info = decodeJSONResponse<TrackInfo>(
            send("track.getInfo", std::move(parameters), Verb::get, nullptr, stop), decodeTrackInfo);
    } catch (const HttpRequestError& error) {
        logFailure(category, prefix + "Failed to fetch track info: " + error.description());
        throw;
    }
    plintha::log(category, prefix + "Track info received");
    return info;
}

void LastFMAPI::scrobble(const TrackWithContext& listen, const std::string& sessionKey,
                         std::stop_token stop) const {
    // Reduces the listen to the plain fields and passes its id on as `trackID`, so the log lines
    // show that id instead of title and artist.
    scrobble({.artist = listen.track.artist,
              .track = listen.track.title,
              .timestamp = listen.listen.recognizedAt,
              .album = scrobbleAlbumTitle(listen)},
             sessionKey, listen.listen.id, std::move(stop));
}

void LastFMAPI::updateNowPlaying(const TrackWithContext& listen, const std::string& sessionKey,
                                 std::stop_token stop) const {
    updateNowPlaying(listen.track.artist, listen.track.title, scrobbleAlbumTitle(listen), sessionKey,
                     listen.listen.id, std::move(stop));
}

void LastFMAPI::scrobble(const ScrobbleItem& item, const std::string& sessionKey,
                         std::optional<platform::UUID> trackID, std::stop_token stop) const {
    requireAPIKey();
    const auto prefix = logPrefix(trackID, item.artist, item.track);
    plintha::log(category, prefix + "Scrobbling");
    // Uses the indexed names of a batch with a single entry, numbered 0. The brackets are part of
    // the signed names, so "artist[0]" goes into the hash as it stands and is form-encoded only
    // later. A second entry would need the index 1 on each of its fields.
    Parameters parameters{{"sk", sessionKey},
                          {"artist[0]", item.artist},
                          {"track[0]", item.track},
                          {"timestamp[0]", std::to_string(unixSeconds(item.timestamp))}};
    if (item.album) parameters["album[0]"] = *item.album;
    try {
        sendAction("track.scrobble", std::move(parameters), &submissionRetrier_, stop);
    } catch (const HttpRequestError& error) {
        const auto mapped = lastFMError(error);
        // Logs what the server answered before the mapped failure, since the mapped case alone may
        // not show why a scrobble was refused. It writes nothing when there was no text answer.
        logServerResponse(category, prefix + "Last.fm", error);
        logFailure(category, prefix + "Scrobble failed: " + mapped.caseDescription());
        throw mapped;
    }
    plintha::log(category, prefix + "Scrobbled");
}

void LastFMAPI::updateNowPlaying(const std::string& artist, const std::string& track,
                                 const std::optional<std::string>& album, const std::string& sessionKey,
                                 std::optional<platform::UUID> trackID, std::stop_token stop) const {
    requireAPIKey();
    const auto prefix = logPrefix(trackID, artist, track);
    plintha::log(category, prefix + "Updating Now Playing");
    Parameters parameters{{"sk", sessionKey}, {"artist", artist}, {"track", track}};
    if (album) parameters["album"] = *album;
    try {
        sendAction("track.updateNowPlaying", std::move(parameters), &submissionRetrier_, stop);
    } catch (const HttpRequestError& error) {
        const auto mapped = lastFMError(error);
        // A warning, where a failed scrobble is logged as an error, and without the server's
        // answer. The caller still gets the exception.
        plintha::logWarning(category, prefix + "Now Playing update failed: " + mapped.caseDescription());
        throw mapped;
    }
    plintha::log(category, prefix + "Now Playing updated");
}

} // namespace orvell
