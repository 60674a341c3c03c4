/*
 * Talks to a Rocksky server over HTTP: it checks tokens, submits listens and now playing, matches
 * songs, posts reactions and finds the web page of a scrobbled track. Each operation builds its
 * request through request(), which refuses an unusable token, sends it on the shared session and
 * turns an HttpRequestError into a RockskyError with mapError. Token checks and submissions use
 * the base URL given at construction, the other calls the base URLs passed to them. The helpers at
 * the top parse times, encode URL paths and read or write JSON.
 */
#include "core/channels/rocksky/RockskyAPI.h"

#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/TokenRequests.h"
#include "platform/foundation/DateTimeText.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = RockskyAPI::logCategory;

// Compares with the ASCII range, so a negative char, which std::isdigit must not be given, is
// simply no digit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The fraction of a second in ".ddd…" at the start of `text`, and what follows it.
std::optional<std::pair<std::chrono::nanoseconds, std::string_view>> fractionOfSecond(std::string_view text) {
    if (!text.starts_with('.')) return std::nullopt;
    std::size_t end = 1;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    // A point without a digit after it is no fraction.
    if (end == 1) return std::nullopt;
    std::int64_t nanoseconds = 0;
    // Reads nine places whatever the length, filling up with zeros: ".25" gives 250000000
    // nanoseconds. Digits after the ninth are dropped, not rounded.
    for (std::size_t place = 1; place <= 9; ++place)
        nanoseconds = nanoseconds * 10 + (place < end ? text[place] - '0' : 0);
    // The rest starts after all the digits, including those beyond the ninth, so that the zone
    // comes next.
    return std::pair{std::chrono::nanoseconds(nanoseconds), text.substr(end)};
}

// "Z", or "+hh:mm" / "-hh:mm", as the offset to subtract; nothing for anything else.
std::optional<std::chrono::minutes> zoneOffset(std::string_view text) {
    if (text == "Z") return std::chrono::minutes(0);
    // The length is checked first, which makes the fixed positions below valid to read.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !isDigit(text[1]) || !isDigit(text[2]) ||
        text[3] != ':' || !isDigit(text[4]) || !isDigit(text[5])) {
        return std::nullopt;
    }
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    const std::chrono::minutes offset = std::chrono::hours(hours) + std::chrono::minutes(minutes);
    // "+05:30" gives 330 minutes and "-02:00" gives -120.
    return text[0] == '-' ? -offset : offset;
}

// An ISO 8601 internet date-time such as "2024-03-01T12:00:00.250Z", which has a fraction of the
// second exactly when `withFraction`.
std::optional<platform::Date> internetDateTime(std::string_view text, bool withFraction) {
    const auto utc = platform::parseDateTimePrefix(text, 'T');
    if (!utc) return std::nullopt;
    // The date and time "2024-03-01T12:00:00" take up 19 characters. This relies on a successful
    // parse meaning that the text is at least that long, as substr throws on a start beyond the
    // end.
    auto rest = text.substr(19);
    std::chrono::nanoseconds fraction{0};
    if (withFraction) {
        const auto parsed = fractionOfSecond(rest);
        if (!parsed) return std::nullopt;
        std::tie(fraction, rest) = *parsed;
    }
    const auto offset = zoneOffset(rest);
    if (!offset) return std::nullopt;
    // Local time minus the offset is UTC: "2024-03-01T14:00:00.250+02:00" becomes 12:00:00.250.
    return *utc + fraction - *offset;
}

// Tries both forms, because each call accepts just one: without a fraction expected, ".250Z" is no
// valid zone, and with one expected, "Z" alone is refused.
std::optional<platform::Date> scrobbleTime(const std::string& text) {
    if (const auto date = internetDateTime(text, true)) return date;
    return internetDateTime(text, false);
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `text` from outside as a piece of a URL path: what a path segment may hold stays as it is (a DID
// keeps its colons, an escape its form), anything else, such as "?", "#" or a blank, becomes %XX so
// that it cannot end the path. "/" stays only when `keepSlashes`.
std::string pathEncoded(std::string_view text, bool keepSlashes) {
    static constexpr std::string_view segmentCharacters = "-._~!$&'()*+,;=:@";
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        // A "%" stays only if two hex digits follow, so "%2F" is not encoded twice, while "100%"
        // becomes "100%25". The two digits are copied in their own turns of the loop.
        const bool isEscape =
            c == '%' && index + 2 < text.size() && isHexDigit(text[index + 1]) && isHexDigit(text[index + 2]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
            segmentCharacters.find(c) != std::string_view::npos || (keepSlashes && c == '/') || isEscape) {
            encoded += c;
        } else {
            // Without the cast a byte above 0x7F could be negative and index outside hexDigits.
            // "?" is 0x3F and becomes "%3F"; a character of several UTF-8 bytes becomes one escape
            // for each byte.
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

bool isURL(const std::string& text) {
    return !text.empty() && plintha::URLComponents::parse(text).has_value();
}

struct ValidateTokenResponse {
    bool valid = false;
    std::optional<std::string> userName{};
    std::optional<std::string> did{};

    // Only "valid" is required; the name and the DID may be absent from the answer.
    static ValidateTokenResponse decode(const json& object) {
        return {.valid = requiredBool(object, "valid"),
                .userName = optionalString(object, "user_name"),
                .did = optionalString(object, "did")};
    }
};

// An answer without "uri" means that no song matched, which is not an error.
std::optional<std::string> decodeMatch(const json& object) {
    return optionalString(object, "uri");
}

std::vector<RockskyScrobble> decodeScrobbles(const json& object) {
    std::vector<RockskyScrobble> scrobbles;
    for (const auto& item : requiredArray(object, "scrobbles")) {
        scrobbles.push_back({
            .title = requiredString(item, "title"),
            .artist = requiredString(item, "artist"),
            .album = optionalString(item, "album"),
            .albumArt = optionalString(item, "albumArt"),
            .trackUri = optionalString(item, "trackUri"),
            .createdAt = optionalString(item, "createdAt"),
        });
    }
    return scrobbles;
}

// Writes compact JSON. With the replace handler, invalid UTF-8 in a title or name turns into the
// replacement character; the default handler would throw and the listen could not be sent.
std::string jsonText(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

// The retrier is used by submitListens alone; the other requests pass nullptr and are sent without
// it. Adding 429 to its codes lets a submission refused for its rate be tried again.
RockskyAPI::RockskyAPI(std::string baseURL)
    : baseURL_(std::move(baseURL)), session_(makeHTTPSession(std::chrono::seconds(20))),
      submissionRetrier_([] {
          auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
          codes.insert(429);
          return JitteredRetryPolicy::background(std::move(codes));
      }()) {}

RockskyError RockskyAPI::mapError(const HttpRequestError& error) {
    if (const auto mapped = RockskyError::fromStatus(error, RockskyError::Case::invalidToken)) return *mapped;
    // An error that fromStatus has no case for keeps its description under the code -1.
    return RockskyError::apiError(-1, error.description());
}

platform::HttpRequest RockskyAPI::request(std::string method, std::string url, const std::string& token,
                                          const platform::HttpUrl::Parameters& query) const {
    auto request = tokenAuthorizedRequest(category, std::move(method), std::move(url), token, query);
    // No request can be made with such a token, so this fails before anything is sent.
    if (!request) throw RockskyError(RockskyError::Case::invalidToken);
    return *request;
}

// Leaves HttpRequestError unmapped, because validateToken needs the status code to decide on the
// second path.
RockskyValidatedUser RockskyAPI::validatedUser(const std::string& path, const std::string& token,
                                               const std::stop_token& stop) {
    const auto get = request("GET", baseURL_ + path, token);
    const auto answer = decodeJSONResponse<ValidateTokenResponse>(session_.send(get, nullptr, stop),
                                                                  ValidateTokenResponse::decode);
    return {.username = validatedUsername<RockskyError>(category, answer.valid, answer.userName),
            .did = answer.did};
}

RockskyValidatedUser RockskyAPI::validateToken(const std::string& token, std::stop_token stop) {
    plintha::log(category, "Validating token");
    try {
        return validatedUser("/1/validate-token", token, stop);
    } catch (const HttpRequestError& error) {
        // Only a 404 leads to the path without "/1"; with other errors, such as a refused token, a
        // second request would not help. An error thrown by the fallback leaves this function
        // directly and is not caught here again.
        if (error.statusCode() == 404) return validateTokenFallback(token, stop);
        logFailure(category, "Token validation failed: " + error.description());
        throw mapError(error);
    }
}

RockskyValidatedUser RockskyAPI::validateTokenFallback(const std::string& token,
                                                       const std::stop_token& stop) {
    plintha::log(category, "Retrying token validation with /validate-token path");
    try {
        return validatedUser("/validate-token", token, stop);
    } catch (const HttpRequestError& error) {
        logFailure(category, "Token validation failed: " + error.description());
        // A 404 on this path is final and is mapped like any other error.
        throw mapError(error);
    }
}

void RockskyAPI::submitListen(const TrackWithContext& listen, const std::string& token,
                              std::stop_token stop) {
    // A finished listen and a now playing notice share submitListens and differ in the list type
    // and in the flag given to makeListen.
    submitListens({.listenType = ListenPayload::ListenType::single, .payload = {makeListen(listen, true)}},
                  token, listen.listen.id, stop);
}

void RockskyAPI::submitNowPlaying(const TrackWithContext& listen, const std::string& token,
                                  std::stop_token stop) {
    submitListens(
        {.listenType = ListenPayload::ListenType::playingNow, .payload = {makeListen(listen, false)}}, token,
        listen.listen.id, stop);
}

void RockskyAPI::submitListens(const RockskyListenPayload& payload, const std::string& token,
                               std::optional<platform::UUID> trackID, const std::stop_token& stop) {
    // The listen's ID in front of each message ties the log lines of one submission together;
    // without an ID the prefix is empty.
    const auto prefix = trackID ? "[" + trackID->toString() + "] " : std::string();
    plintha::log(category,
                 prefix + "Submitting " + std::string(rawValue(payload.listenType)) + " listen(s)...");
    // Stands outside the try block: an unusable token throws its RockskyError straight to the
    // caller.
    auto post = request("POST", baseURL_ + "/1/submit-listens", token);
    post.headers.add("Content-Type", "application/json");
    post.body = jsonText(payload.json());
    try {
        // Repeated attempts happen inside send, so the catch below sees only the error that
        // remains after them.
        requireBodyUnlessNoContent(session_.send(post, &submissionRetrier_, stop));
    } catch (const HttpRequestError& error) {
        const auto mapped = mapError(error);
        logServerResponse(category, prefix + "Rocksky", error);
        logFailure(category, prefix + "Listen submission failed: " + mapped.caseDescription());
        throw mapped;
    }
    plintha::log(category, prefix + "Listen(s) submitted");
}

std::optional<std::string> RockskyAPI::matchSong(const std::string& title, const std::string& artist,
                                                 const std::optional<std::string>& isrc,
                                                 const std::optional<std::string>& mbID,
                                                 const std::string& token, const std::string& xrpcBaseURL,
                                                 std::stop_token stop) {
    platform::HttpUrl::Parameters query{{"title", title}, {"artist", artist}};
    // Absent and empty identifiers are both left out, so the server is not asked to match an empty
    // value.
    if (isrc && !isrc->empty()) query.emplace_back("isrc", *isrc);
    if (mbID && !mbID->empty()) query.emplace_back("mbId", *mbID);
    plintha::log(category, "matchSong: artist=" + artist + ", title=" + title);
    const auto get = request("GET", xrpcBaseURL + "/xrpc/app.rocksky.song.matchSong", token, query);
    try {
        return decodeJSONResponse<std::optional<std::string>>(session_.send(get, nullptr, stop), decodeMatch);
    } catch (const HttpRequestError& error) {
        logFailure(category, "matchSong failed: " + error.description());
        throw mapError(error);
    }
}

void RockskyAPI::submitSongReaction(std::string_view endpoint, const std::string& atURI,
                                    const std::string& token, const std::string& xrpcBaseURL,
                                    std::stop_token stop) {
    auto post = request("POST", xrpcBaseURL + std::string(endpoint), token);
    post.headers.add("Content-Type", "application/json");
    // The nested braces make an object with one member, {"uri": …}, not an array.
    post.body = jsonText({{"uri", atURI}});
    const auto reaction = "Song reaction " + std::string(endpoint);
    try {
        // Sent without the retrier, so a reaction that fails is reported to the caller at once.
        requireBodyUnlessNoContent(session_.send(post, nullptr, stop));
    } catch (const HttpRequestError& error) {
        const auto mapped = mapError(error);
        logServerResponse(category, "Rocksky", error);
        logFailure(category, reaction + " failed for " + atURI + ": " + mapped.caseDescription());
        throw mapped;
    }
    plintha::log(category, reaction + " succeeded for " + atURI);
}

std::optional<RockskyTrackLookupResult>
RockskyAPI::lookupTrackURL(const std::string& artist, const std::string& title, platform::Date listenedAt,
                           const std::string& did, const std::string& token, const std::string& xrpcBaseURL,
                           const std::string& webBaseURL, std::stop_token stop) {
    plintha::log(category, "Looking up track URL: artist=" + artist + ", title=" + title + ", actor=" + did);
    // At most 20 scrobbles are asked for, so a listen that is not among them cannot be found.
    const auto get = request("GET", xrpcBaseURL + "/xrpc/app.rocksky.actor.getActorScrobbles", token,
                             {{"did", did}, {"limit", "20"}});
    std::vector<RockskyScrobble> scrobbles;
    try {
        scrobbles = decodeJSONResponse<std::vector<RockskyScrobble>>(session_.send(get, nullptr, stop),
                                                                     decodeScrobbles);
    } catch (const HttpRequestError& error) {
        logFailure(category, "Track URL lookup failed: " + error.description());
        throw mapError(error);
    }
    plintha::log(category, "XRPC returned " + std::to_string(scrobbles.size()) + " scrobbles");
    const auto match = findMatchingScrobble(scrobbles, artist, title, listenedAt);
    if (!match) {
        // The first scrobble in the log lets a reader compare the spelling of its names with those
        // searched for.
        if (!scrobbles.empty()) {
            plintha::log(category, "No match found. First scrobble: artist=" + scrobbles.front().artist +
                                       ", title=" + scrobbles.front().title);
        }
        return std::nullopt;
    }
    // A match without a track URI, or with one that gives no page address, counts as not found.
    const auto url = match->trackUri ? trackPageURL(*match->trackUri, webBaseURL) : std::nullopt;
    if (!url) return std::nullopt;
    // Artwork that does not parse as a URL is dropped, while the page and the album are still
    // returned.
    return RockskyTrackLookupResult{
        .url = *url,
        .albumTitle = match->album,
        .artworkURL = match->albumArt && isURL(*match->albumArt) ? match->albumArt : std::nullopt,
    };
}

// Searches in two passes: first by artist and title without regard to case, then by time alone.
// The second pass finds listens whose names the server has changed.
std::optional<RockskyScrobble> RockskyAPI::findMatchingScrobble(const std::vector<RockskyScrobble>& scrobbles,
                                                                const std::string& artist,
                                                                const std::string& title,
                                                                platform::Date listenedAt) {
    const auto wantedArtist = plintha::lowercased(artist);
    const auto wantedTitle = plintha::lowercased(title);
    for (const auto& scrobble : scrobbles) {
        if (plintha::lowercased(scrobble.artist) == wantedArtist &&
            plintha::lowercased(scrobble.title) == wantedTitle) {
            // The first scrobble with equal names wins, whatever its time, so a track played
            // several times gives the one that comes first in the list.
            return scrobble;
        }
    }
    // Points into the caller's list, which outlives this call; the result is a copy.
    const RockskyScrobble* closest = nullptr;
    double closestDistance = 0;
    for (const auto& scrobble : scrobbles) {
        const auto time = scrobble.createdAt ? scrobbleTime(*scrobble.createdAt) : std::nullopt;
        // A scrobble with a missing or unreadable time cannot be compared and is passed over.
        if (!time) continue;
        const double distance = std::abs(std::chrono::duration<double>(listenedAt - *time).count());
        // With equal distances the earlier entry in the list stays.
        if (closest == nullptr || distance < closestDistance) {
            closest = &scrobble;
            closestDistance = distance;
        }
    }
    // The distance must be below two seconds: 12:00:00.250 against 12:00:01.500 is 1.25 and
    // matches, exactly 2.0 does not.
    if (closest == nullptr || closestDistance >= 2.0) return std::nullopt;
    return *closest;
}

// Turns a track's AT URI into its page address from the repository, the last segment of the
// collection and the record key. With the scheme taken off, "did:plc:abc/app.rocksky.song/xyz"
// gives "/did:plc:abc/song/xyz" after the web base.
std::optional<std::string> RockskyAPI::trackPageURL(std::string_view trackURI, std::string_view webBaseURL) {
    constexpr std::string_view scheme = "at://";
    if (!trackURI.starts_with(scheme)) return std::nullopt;
    auto rest = trackURI.substr(scheme.size());
    // The next part that ends at a "/", skipping empty ones; the text after that "/" stays.
    const auto nextPart = [&rest]() -> std::optional<std::string_view> {
        const auto start = rest.find_first_not_of('/');
        if (start == std::string_view::npos) return std::nullopt;
        const auto end = rest.find('/', start);
        // A part must be followed by "/", so a URI that ends after the repository or the
        // collection gives nothing.
        if (end == std::string_view::npos) return std::nullopt;
        const auto part = rest.substr(start, end - start);
        rest = rest.substr(end + 1);
        return part;
    };
    const auto repository = nextPart();
    const auto collection = repository ? nextPart() : std::nullopt;
    // Repository and collection are used up by now, so rest is the record key; an empty one would
    // lead to no track.
    if (!collection || rest.empty()) return std::nullopt;

    // The last dot-separated segment that is not empty; the whole collection when there is none.
    auto kind = *collection;
    // Cuts off dots at the end, so "app.rocksky.song." also gives "song". For a collection of
    // nothing but dots, npos + 1 wraps to 0 and the segments are empty.
    if (const auto segments = collection->substr(0, collection->find_last_not_of('.') + 1);
        !segments.empty()) {
        // Without a dot, find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
        // taken.
        kind = segments.substr(segments.find_last_of('.') + 1);
    }
    // Repository and kind must each stay one path segment, so a "/" in them would be escaped; the
    // record key keeps its slashes.
    const auto url = std::string(webBaseURL) + "/" + pathEncoded(*repository, false) + "/" +
                     pathEncoded(kind, false) + "/" + pathEncoded(rest, true);
    if (!isURL(url)) return std::nullopt;
    return url;
}

} // namespace orvell
