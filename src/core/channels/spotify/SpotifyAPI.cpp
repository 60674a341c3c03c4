/*
 * Talks to Spotify's API and accounts hosts: searches with an app token it fetches itself, user
 * calls with a token the caller passes in, and the two grants that give user tokens. Requests go
 * through one session, and an HttpRequestError becomes a SpotifyError unless it is a cancellation,
 * which passes through unchanged. Searches share two things under the mutex: the cached app token
 * and the end of a rate-limit pause. The user calls touch neither. The mutex is released before a
 * request is sent.
 */
#include "core/channels/spotify/SpotifyAPI.h"

#include "core/channels/http/ResponseDecoding.h"
#include "core/channels/spotify/SpotifyResponses.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;
constexpr auto category = SpotifyAPI::logCategory;
constexpr std::chrono::duration<double> requestTimeout{20.0};

const std::set<int>& retryableStatusCodes() {
    return JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
}

// The bracketed id that starts a log line, with its trailing blank: the internal id if there is
// one, else the given text.
std::string idPrefix(const std::optional<platform::UUID>& internalID, const std::string& otherwise) {
    return "[" + (internalID ? internalID->toString() : otherwise) + "] ";
}

// A failed request as the caller sees it.
SpotifyError mapError(const HttpRequestError& error) {
    const auto status = error.statusCode();
    // An error without a status keeps its description and gets -1, which no HTTP answer can have.
    if (!status) return SpotifyError::apiError(-1, error.description());
    switch (*status) {
    case 401:
        return SpotifyError(SpotifyError::Case::invalidToken);
    case 429:
        return SpotifyError(SpotifyError::Case::rateLimited);
    // Only these four count as the service being down. Another code, such as 404 or 501, keeps its
    // number and description through the default.
    case 500:
    case 502:
    case 503:
    case 504:
        return SpotifyError(SpotifyError::Case::serviceOffline);
    default:
        return SpotifyError::apiError(*status, error.description());
    }
}

// The token endpoint's refusal of the grant itself: 401, or 400 with the OAuth error "invalid_grant".
bool refusesGrant(const HttpRequestError& error) {
    const auto status = error.statusCode();
    // An absent status compares unequal to any number, so it fails this test and leaves as false
    // at the next.
    if (status == 401) return true;
    if (status != 400) return false;
    const auto text = error.responseText();
    if (!text) return false;
    // With exceptions off, text that is not JSON gives a discarded value, which is no object, so
    // an HTML error page is not taken for a refusal.
    const auto body = json::parse(*text, nullptr, false);
    // value() throws on anything but an object, hence the check before it. A missing "error" reads
    // as null and does not match; {"error":"invalid_client"} does not either.
    return body.is_object() && body.value("error", json()) == "invalid_grant";
}

// Callers test this before mapping, so a cancelled request is neither logged as a failure nor
// turned into an API error.
bool isCancellation(const HttpRequestError& error) {
    return error.transportError() && error.transportError()->code() == platform::HttpErrorCode::cancelled;
}

void bearer(platform::HttpRequest& request, const std::string& token) {
    request.headers.add("Authorization", "Bearer " + token);
}

platform::HttpRequest tokenRequest(const std::string& accountsHost,
                                   const platform::HttpUrl::Parameters& form) {
    // The form fields travel in the body, so the URL names only the endpoint.
    platform::HttpRequest request{
        .method = "POST", .url = accountsHost + "/api/token", .body = platform::HttpUrl::formEncode(form)};
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    return request;
}

// The seconds of a "Retry-After" header that reads whole as a number, blanks not allowed.
std::optional<double> retryAfter(const platform::HttpResponse* response) {
    if (response == nullptr) return std::nullopt;
    const auto value = response->headers.value("Retry-After");
    if (!value || value->empty()) return std::nullopt;
    double seconds = 0;
    const auto* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, seconds);
    // The whole text must be used up: "120" gives 120, while "120s" stops early and a date does
    // not start as a number. Both then count as no header.
    if (error != std::errc() || stop != end) return std::nullopt;
    return seconds;
}

// `seconds` as a duration the clocks can add, sign kept: a negative wait ends in the past.
platform::Date pauseEnd(platform::Date now, double seconds) {
    // The bound is put on the magnitude and the sign restored by subtracting, so -5 gives a moment
    // five seconds before now.
    const auto magnitude = boundedSeconds(std::fabs(seconds));
    return seconds < 0 ? now - std::chrono::duration_cast<platform::Date::duration>(magnitude)
                       : now + std::chrono::duration_cast<platform::Date::duration>(magnitude);
}

std::string quoted(const std::string& value) {
    std::string text = "\"";
    // A quote inside the value would end the phrase early, so it becomes a blank: 7" Mix turns
    // into "7  Mix" with two blanks.
    for (const char c : value)
        text += c == '"' ? ' ' : c;
    return text + "\"";
}

} // namespace

SpotifyHosts SpotifyHosts::configured() {
    // The request paths begin with a slash, so a trailing one on a configured origin would double
    // it.
    return {.api = trimmingTrailingSlashes(serviceOrigin("spotifyAPIOrigin", "https://api.spotify.com")),
            .accounts = trimmingTrailingSlashes(
                serviceOrigin("spotifyAccountsOrigin", "https://accounts.spotify.com"))};
}

// Both retriers cover the same status codes and differ in policy: library and playlist changes use
// the user action one, searches the background one. Token, profile and playlist list requests are
// sent with none.
SpotifyAPI::SpotifyAPI(CredentialProvider credentialProvider, SpotifyHosts hosts)
    : credentialProvider_(std::move(credentialProvider)), hosts_(std::move(hosts)),
      session_(makeHTTPSession(requestTimeout)),
      actionRetrier_(JitteredRetryPolicy::userAction(retryableStatusCodes())),
      enrichmentRetrier_(JitteredRetryPolicy::background(retryableStatusCodes())),
      date_(platform::dependency<platform::DateGeneratorKey>()) {}

std::string SpotifyAPI::queryEscaped(std::string_view text) {
    // Characters kept as they are. Those with a meaning of their own in a query, such as &, =, +,
    // # and %, are missing here and get escaped: "a b&c" becomes "a%20b%26c".
    constexpr std::string_view allowed = "-._~!$'()*,;:@/?";
    std::string escaped;
    // Read as unsigned, since isalnum is undefined for negative values and the shift below needs 0
    // to 255. UTF-8 text is escaped byte by byte.
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            escaped += '%';
            // High half first, then low: a blank, 0x20, gives "20".
            escaped += hex[c >> 4];
            escaped += hex[c & 0xF];
        }
    }
    return escaped;
}

std::string SpotifyAPI::artistTitleQuery(const std::string& artist, const std::string& title) {
    return "artist:" + quoted(artist) + " track:" + quoted(title);
}

std::optional<SpotifyTrackResult> SpotifyAPI::searchByISRC(const std::string& isrc,
                                                           const std::optional<platform::UUID>& trackID,
                                                           std::stop_token stop) {
    // Without a track id the log lines carry the ISRC instead.
    return search({.query = "isrc:" + isrc,
                   .prefix = idPrefix(trackID, isrc),
                   .kind = "ISRC",
                   .failedLead = "ISRC search failed: "},
                  std::move(stop));
}

std::optional<SpotifyTrackResult>
SpotifyAPI::searchByArtistTitle(const std::string& artist, const std::string& title,
                                const std::optional<platform::UUID>& trackID, std::stop_token stop) {
    // Without a track id the log lines get no prefix at all, unlike those of the ISRC search.
    return search({.query = artistTitleQuery(artist, title),
                   .prefix = trackID ? idPrefix(trackID, {}) : std::string(),
                   .kind = "artist+title",
                   .failedLead = "Artist+title search failed: "},
                  std::move(stop));
}

std::optional<SpotifyTrackResult> SpotifyAPI::search(const Search& search, std::stop_token stop) {
    const auto& prefix = search.prefix;
    {
        // The scope ends the lock before validAccessToken, which takes the same mutex.
        std::lock_guard lock(mutex_);
        // During a pause nothing is sent, and the caller gets the same error as for a fresh 429.
        // The comparison is strict, so a search at the very end of the pause goes out.
        if (rateLimitedUntil_ && date_.now() < *rateLimitedUntil_) {
            plintha::log(category,
                         prefix + "Spotify rate-limited, skipping " + std::string(search.kind) + " search");
            throw SpotifyError(SpotifyError::Case::rateLimited);
        }
    }
    plintha::log(category, prefix + "Searching Spotify by " + std::string(search.kind));
    // Outside the try, as token failures are already mapped and logged there. A 429 from the token
    // endpoint therefore starts no search pause.
    const auto token = validAccessToken(stop);
    // One result is asked for, so the search gives the first match or nothing.
    platform::HttpRequest request{
        .url = hosts_.api + "/v1/search?" +
               platform::HttpUrl::formEncode({{"q", search.query}, {"type", "track"}, {"limit", "1"}})};
    bearer(request, token);
    std::optional<SpotifyTrackResult> result;
    try {
        result = makeTrackResult(decodeJSONResponse<SpotifySearchResponse>(
            session_.send(request, &enrichmentRetrier_, stop), &SpotifySearchResponse::decode));
    } catch (const HttpRequestError& error) {
        // Checked first, so a cancelled search changes neither the cached token nor the pause.
        if (isCancellation(error)) throw;
        const auto mapped = mapError(error);
        plintha::logWarning(category, prefix + std::string(search.failedLead) + mapped.debugDescription());
        // Updates the shared state before the throw, so the next search already sees the pause or
        // the missing token. The response is passed along for its Retry-After header, or null if
        // there was none.
        handleSearchError(mapped, error.response() ? &*error.response() : nullptr, prefix);
        throw mapped;
    }
    // No match is an ordinary outcome, given as nullopt and not as an error.
    if (!result) {
        plintha::log(category, prefix + "Not found on Spotify by " + std::string(search.kind));
        return std::nullopt;
    }
    plintha::log(category, prefix + "Found on Spotify: " + result->id);
    return result;
}

void SpotifyAPI::handleSearchError(const SpotifyError& error, const platform::HttpResponse* response,
                                   const std::string& prefix) {
    if (error.errorCase() == SpotifyError::Case::invalidToken) {
        std::lock_guard lock(mutex_);
        // The token was turned down before its expected end. Dropping it makes the next search
        // fetch a new one; this search still fails and is not repeated here.
        cachedToken_.reset();
        return;
    }
    if (error.errorCase() != SpotifyError::Case::rateLimited) return;
    // A missing or unreadable header falls back to the default window. A value of 0 gives a pause
    // that is already over.
    const auto seconds = retryAfter(response).value_or(rateLimitWindow);
    {
        std::lock_guard lock(mutex_);
        rateLimitedUntil_ = pauseEnd(date_.now(), seconds);
    }
    // Adding 0.0 turns a -0 from a pause shorter than minus one second into 0.
    plintha::log(category, prefix + "Rate-limited, pausing Spotify requests for " +
                               fmt::format("{:.0f}", std::trunc(seconds) + 0.0) + "s");
}

std::string SpotifyAPI::validAccessToken(std::stop_token stop) {
    {
        // Held only for the look at the cache, not for the fetch. Two searches that find no token
        // may each fetch one, and the later to finish stays cached.
        std::lock_guard lock(mutex_);
        if (cachedToken_ && cachedToken_->expiresAt > date_.now()) return cachedToken_->accessToken;
    }
    // Asked at each fetch, so changed credentials take effect when the cached token runs out or is
    // dropped.
    const auto credentials = credentialProvider_();
    if (!credentials) throw SpotifyError(SpotifyError::Case::notConfigured);
    plintha::log(category, "Fetching client credentials token");
    const auto request = tokenRequest(hosts_.accounts, {{"grant_type", "client_credentials"},
                                                        {"client_id", credentials->clientID},
                                                        {"client_secret", credentials->clientSecret}});
    SpotifyTokenAPIResponse response;
    try {
        response = decodeJSONResponse<SpotifyTokenAPIResponse>(session_.send(request, nullptr, stop),
                                                               &SpotifyTokenAPIResponse::decode);
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        const auto mapped = mapError(error);
        plintha::logWarning(category, "Client credentials token fetch failed: " + mapped.debugDescription());
        throw mapped;
    }
    {
        std::lock_guard lock(mutex_);
        // The token is retired 60 seconds early: an expiresIn of 3600 caches it for 3540 seconds.
        // With 30 the end lies in the past, so the token serves this call and the next one fetches
        // again.
        cachedToken_ =
            CachedToken{.accessToken = response.accessToken,
                        .expiresAt = pauseEnd(date_.now(), static_cast<double>(response.expiresIn) - 60.0)};
    }
    plintha::log(category, "Client credentials token obtained");
    return response.accessToken;
}

void SpotifyAPI::saveToLibrary(const std::string& trackID, const std::string& token,
                               const std::optional<platform::UUID>& internalID, std::stop_token stop) {
    changeLibrary({.method = "PUT",
                   .before = "Saving to Spotify library",
                   .success = "Saved to Spotify library",
                   .failedLead = "Save failed: "},
                  trackID, token, internalID, std::move(stop));
}

void SpotifyAPI::removeFromLibrary(const std::string& trackID, const std::string& token,
                                   const std::optional<platform::UUID>& internalID, std::stop_token stop) {
    changeLibrary({.method = "DELETE",
                   .before = "Removing from Spotify library",
                   .success = "Removed from Spotify library",
                   .failedLead = "Remove failed: "},
                  trackID, token, internalID, std::move(stop));
}

// Saving and removing differ only in HTTP method and log texts. A 401 here concerns the caller's
// user token, so the cached app token is left alone.
void SpotifyAPI::changeLibrary(const LibraryChange& change, const std::string& trackID,
                               const std::string& token, const std::optional<platform::UUID>& internalID,
                               std::stop_token stop) {
    const auto prefix = idPrefix(internalID, trackID);
    plintha::log(category, prefix + std::string(change.before));
    // The track goes in the query as an escaped URI, and the request has no body.
    platform::HttpRequest request{.method = std::string(change.method),
                                  .url = hosts_.api +
                                         "/v1/me/library?uris=" + queryEscaped(spotifyTrackURI(trackID))};
    bearer(request, token);
    try {
        // Spotify answers a library change with 200 and no body; any 2xx is the change done.
        session_.send(request, &actionRetrier_, stop);
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        const auto mapped = mapError(error);
        plintha::logWarning(category, prefix + std::string(change.failedLead) + mapped.debugDescription());
        throw mapped;
    }
    plintha::log(category, prefix + std::string(change.success));
}

std::vector<SpotifyPlaylistSummary> SpotifyAPI::getUserPlaylists(const std::string& token,
                                                                 std::stop_token stop) {
    plintha::log(category, "Fetching user playlists");
    // One request for up to 50 entries and no further page, so the count logged below is of this
    // page.
    platform::HttpRequest request{.url = hosts_.api + "/v1/me/playlists?limit=50"};
    bearer(request, token);
    std::vector<SpotifyPlaylistSummary> playlists;
    try {
        playlists = decodeJSONResponse<std::vector<SpotifyPlaylistSummary>>(
            session_.send(request, nullptr, stop), &decodeSpotifyPlaylists);
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        // Mapped without a warning in the log, unlike the library and playlist changes; the caller
        // gets the only report of it.
        throw mapError(error);
    }
    plintha::log(category, "Found " + std::to_string(playlists.size()) + " playlists");
    return playlists;
}

void SpotifyAPI::addToPlaylist(const std::string& playlistID, const std::string& trackID,
                               const std::string& token, const std::optional<platform::UUID>& internalID,
                               std::stop_token stop) {
    const auto prefix = idPrefix(internalID, trackID);
    plintha::log(category, prefix + "Adding to playlist " + playlistID);
    // The playlist id is put into the path as it is, so it must already be fit for a URL.
    platform::HttpRequest request{.method = "POST",
                                  .url = hosts_.api + "/v1/playlists/" + playlistID + "/items",
                                  .body = addToPlaylistPayload(trackID).dump()};
    request.headers.add("Content-Type", "application/json");
    bearer(request, token);
    try {
        // The response check is inside the try, so an HttpRequestError from it is mapped and
        // logged like one from the request itself.
        requireBodyUnlessNoContent(session_.send(request, &actionRetrier_, stop));
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        const auto mapped = mapError(error);
        plintha::logWarning(category, prefix + "Playlist add failed: " + mapped.debugDescription());
        throw mapped;
    }
    plintha::log(category, prefix + "Added to playlist " + playlistID);
}

SpotifyTokenResponse SpotifyAPI::exchangeCode(const std::string& code, const std::string& codeVerifier,
                                              const std::string& redirectURI, const std::string& clientID,
                                              std::stop_token stop) {
    // No client secret is sent: the code verifier shows that this client began the login. The
    // redirect URI must be the one used in the authorization request, or the exchange is refused.
    return userGrant({{"grant_type", "authorization_code"},
                      {"code", code},
                      {"redirect_uri", redirectURI},
                      {"client_id", clientID},
                      {"code_verifier", codeVerifier}},
                     "Exchanging authorization code for tokens", "Token exchange successful",
                     "Token exchange failed: ", std::move(stop));
}

SpotifyTokenResponse SpotifyAPI::refreshAccessToken(const std::string& refreshToken,
                                                    const std::string& clientID, std::stop_token stop) {
    // Like the code exchange, this sends the client id without a secret.
    return userGrant(
        {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", clientID}},
        "Refreshing access token", "Token refresh successful", "Token refresh failed: ", std::move(stop));
}

SpotifyTokenResponse SpotifyAPI::userGrant(const platform::HttpUrl::Parameters& form, std::string_view before,
                                           std::string_view success, std::string_view failedLead,
                                           std::stop_token stop) {
    plintha::log(category, before);
    SpotifyTokenAPIResponse response;
    try {
        // Sent without a retrier. An authorization code can be redeemed only once, so repeating a
        // request whose answer was lost could turn a success into a refusal.
        response = decodeJSONResponse<SpotifyTokenAPIResponse>(
            session_.send(tokenRequest(hosts_.accounts, form), nullptr, stop),
            &SpotifyTokenAPIResponse::decode);
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        const auto mapped = mapError(error);
        plintha::logWarning(category, std::string(failedLead) + mapped.debugDescription());
        // Judged on the original error, since the mapped one no longer has the response body to
        // look into. The mark tells the token provider's caller-supplied predicate to delete the
        // stored tokens; a 400 with "invalid_client" leaves unmarked and keeps them.
        if (refusesGrant(error)) throw mapped.refusingGrant();
        throw mapped;
    }
    plintha::log(category, success);
    // expiresIn is passed on as the service gave it, a length of time and not a date, so the
    // caller has to add it to its own clock. The 60 seconds taken off the app token are not taken
    // off here.
    return {.accessToken = response.accessToken,
            .refreshToken = response.refreshToken,
            .expiresIn = response.expiresIn};
}

SpotifyUserProfile SpotifyAPI::getCurrentUser(const std::string& token, std::stop_token stop) {
    plintha::log(category, "Fetching current user profile");
    platform::HttpRequest request{.url = hosts_.api + "/v1/me"};
    bearer(request, token);
    SpotifyUserProfile profile;
    try {
        profile = decodeJSONResponse<SpotifyUserProfile>(session_.send(request, nullptr, stop),
                                                         &decodeSpotifyUserProfile);
    } catch (const HttpRequestError& error) {
        if (isCancellation(error)) throw;
        // A 401 arrives as invalidToken, which tells the caller that the user token it passed was
        // not accepted.
        throw mapError(error);
    }
    plintha::log(category, "Current user: " + profile.displayName);
    return profile;
}

} // namespace orvell
