/*
 * Plays the Spotify token and Web API endpoints over HTTP, so client code can be tested against
 * real requests. A handler first serves an answer queued by answerNext; without one it checks the
 * token or the form and then answers from the server's state. Tokens handed out by the token
 * endpoint or by issueUserTokens are remembered and accepted by the later calls. Test code and
 * handlers share that state under mutex_, and the helpers answerScripted and authorized lock it
 * themselves, so handlers call them before taking the lock.
 */
#include "core/channels/spotify/testing/SpotifyTestServer.h"

#include "platform/http/HttpUrl.h"

#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Puts the error in a plain string, as OAuth token endpoints do; authorized() answers with an
// object holding status and message instead.
void refuse(httplib::Response& response, int status, const std::string& error) {
    answer(response, status, {{"error", error}});
}

std::string bearerToken(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    // Skips the seven characters of "Bearer ". Without that prefix the result is empty, which
    // matches none of the tokens issued here, as they all start with a name.
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

} // namespace

SpotifyTestServer::SpotifyTestServer() {
    // Until setSearchItems replaces it, a search finds this one track.
    searchItems_ = json::array({track("4uLU6hMCjMI75M1A2tKUQC")});
    route();
}

// The small image comes before the large one, so a client that takes the first instead of the
// tallest gets the wrong artwork.
json SpotifyTestServer::track(const std::string& id, const std::string& name, const std::string& artist) {
    return {{"id", id},
            {"name", name},
            {"artists",
             json::array({{{"id", "artist-1"}, {"name", artist}, {"uri", "spotify:artist:artist-1"}}})},
            {"album",
             {{"name", "Album"},
              {"release_date", "1999-05-01"},
              {"images",
               json::array({{{"url", "https://i.scdn.co/image/small"}, {"height", 64}, {"width", 64}},
                            {{"url", "https://i.scdn.co/image/large"}, {"height", 640}, {"width", 640}}})}}},
            {"duration_ms", 215000},
            {"external_urls", {{"spotify", "https://open.spotify.com/track/" + id}}}};
}

std::vector<platform::RecordedHttpRequest> SpotifyTestServer::requests(const std::string& path) const {
    std::vector<platform::RecordedHttpRequest> matching;
    for (auto& request : server_.requests()) {
        // The path must match exactly; for playlist additions it includes the playlist ID.
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

// Gives a test a connected account without running a grant. The counter is shared with
// tokenAnswer, so names do not repeat: serial 3 yields "user-access-3" and "user-refresh-3".
std::pair<std::string, std::string> SpotifyTestServer::issueUserTokens() {
    std::lock_guard lock(mutex_);
    ++serial_;
    auto access = "user-access-" + std::to_string(serial_);
    auto refresh = "user-refresh-" + std::to_string(serial_);
    userTokens_.insert(access);
    refreshTokens_.insert(refresh);
    return {access, refresh};
}

void SpotifyTestServer::setExpiresIn(long long seconds) {
    std::lock_guard lock(mutex_);
    // Applies to tokens answered from now on, including application tokens.
    expiresIn_ = seconds;
}

void SpotifyTestServer::setRotatesRefreshTokens(bool rotates) {
    std::lock_guard lock(mutex_);
    rotates_ = rotates;
}

void SpotifyTestServer::answerNext(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    auto& queue = scripted_[path];
    // Appends, so answers still waiting from an earlier call are served first.
    queue.insert(queue.end(), answers.begin(), answers.end());
}

void SpotifyTestServer::setSearchItems(json items) {
    std::lock_guard lock(mutex_);
    searchItems_ = std::move(items);
}

std::set<std::string> SpotifyTestServer::library() const {
    std::lock_guard lock(mutex_);
    return library_;
}

// Serves and removes the oldest queued answer for the path. False means nothing was queued and the
// response is untouched, so the handler goes on with its normal checks. A scripted answer skips
// those checks, the token check included.
bool SpotifyTestServer::answerScripted(const std::string& path, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const auto found = scripted_.find(path);
    if (found == scripted_.end() || found->second.empty()) return false;
    // Copied before pop_front destroys the queued element.
    const auto next = found->second.front();
    found->second.pop_front();
    response.status = next.status;
    for (const auto& [name, value] : next.headers)
        response.set_header(name, value);
    if (!next.body.empty()) response.set_content(next.body, "application/json");
    return true;
}

bool SpotifyTestServer::authorized(const httplib::Request& request, httplib::Response& response,
                                   bool application) {
    std::lock_guard lock(mutex_);
    // The two kinds of token are not interchangeable: a user token is refused where an application
    // token is expected, and the other way round.
    const auto& valid = application ? applicationTokens_ : userTokens_;
    if (valid.contains(bearerToken(request))) return true;
    answer(response, 401, {{"error", {{"status", 401}, {"message", "Invalid access token"}}}});
    return false;
}

// Issues a token and records it as valid. It does not lock, so the caller must hold mutex_, as the
// token handler does.
json SpotifyTestServer::tokenAnswer(bool application, bool withRefreshToken) {
    ++serial_;
    const auto serial = std::to_string(serial_);
    json body{{"token_type", "Bearer"}, {"expires_in", expiresIn_}};
    if (application) {
        body["access_token"] = "app-token-" + serial;
        applicationTokens_.insert(body["access_token"]);
        return body;
    }
    body["access_token"] = "user-access-" + serial;
    body["scope"] = "user-library-modify";
    userTokens_.insert(body["access_token"]);
    if (withRefreshToken) {
        body["refresh_token"] = "user-refresh-" + serial;
        refreshTokens_.insert(body["refresh_token"]);
    }
    return body;
}

void SpotifyTestServer::route() {
    auto& server = server_.server();
    server.Post("/api/token", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerScripted("/api/token", response)) return;
        // The content type is compared as a whole, so an added charset parameter is refused.
        // Client credentials belong in the form, hence the refusal of an Authorization header.
        if (request.get_header_value("Content-Type") != "application/x-www-form-urlencoded" ||
            request.has_header("Authorization")) {
            return refuse(response, 400, "invalid_request");
        }
        httplib::Params form;
        httplib::detail::parse_query_text(request.body, form);
        // A missing field reads as empty text and then fails the comparisons below.
        const auto field = [&form](const std::string& name) {
            const auto found = form.find(name);
            return found == form.end() ? std::string() : found->second;
        };
        // Held to the end of the handler, because the refresh token check, its removal and the
        // issue of a new one must act as one step.
        std::lock_guard lock(mutex_);
        const auto grant = field("grant_type");
        if (grant == "client_credentials") {
            if (field("client_id") != clientID || field("client_secret") != clientSecret)
                return refuse(response, 400, "invalid_client");
            return answer(response, 200, tokenAnswer(true, false));
        }
        // The user grants follow PKCE: sending the client secret is an error here, whereas the
        // client_credentials grant above requires it.
        if (field("client_id") != clientID || form.contains("client_secret"))
            return refuse(response, 400, "invalid_client");
        if (grant == "authorization_code") {
            // 43 characters is the PKCE minimum for a verifier. Its length alone is checked, not
            // its match with a challenge.
            if (field("code") != authorizationCode || field("redirect_uri") != redirectURI ||
                field("code_verifier").size() < 43) {
                return refuse(response, 400, "invalid_grant");
            }
            return answer(response, 200, tokenAnswer(false, true));
        }
        if (grant == "refresh_token") {
            if (!refreshTokens_.contains(field("refresh_token")))
                return refuse(response, 400, "invalid_grant");
            // With rotation the used token stops working and the answer carries a new one. Without
            // it the old token stays valid and the answer has no "refresh_token", so the client
            // has to keep what it stored.
            if (rotates_) refreshTokens_.erase(field("refresh_token"));
            return answer(response, 200, tokenAnswer(false, rotates_));
        }
        refuse(response, 400, "unsupported_grant_type");
    });
    server.Get("/v1/search", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerScripted("/v1/search", response)) return;
        if (!authorized(request, response, true)) return;
        if (!request.has_param("q") || request.get_param_value("type") != "track" ||
            request.get_param_value("limit") != "1") {
            return refuse(response, 400, "bad search");
        }
        std::lock_guard lock(mutex_);
        // The configured items are returned whole, even if there are more than the requested limit
        // of one.
        answer(response, 200, {{"tracks", {{"items", searchItems_}, {"total", searchItems_.size()}}}});
    });
    // Makes the handler for saving or removing. The flag is captured by value because the handler
    // runs long after this call has returned.
    const auto changeLibrary = [this](bool save) {
        return [this, save](const httplib::Request& request, httplib::Response& response) {
            if (answerScripted("/v1/me/library", response)) return;
            if (!authorized(request, response, false)) return;
            const auto uri = request.get_param_value("uris");
            if (!uri.starts_with("spotify:track:")) return refuse(response, 400, "bad uri");
            std::lock_guard lock(mutex_);
            if (save) {
                // The set holds full URIs, so library() is compared with "spotify:track:<id>".
                // Saving twice or removing an absent track changes nothing and still answers 200.
                library_.insert(uri);
            } else {
                library_.erase(uri);
            }
            // As Spotify does: 200 with no body.
            response.status = 200;
        };
    };
    server.Put("/v1/me/library", changeLibrary(true));
    server.Delete("/v1/me/library", changeLibrary(false));
    server.Get("/v1/me/playlists", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerScripted("/v1/me/playlists", response)) return;
        if (!authorized(request, response, false)) return;
        // The null "next" marks this as the last page.
        answer(response, 200,
               {{"items", json::array({{{"id", "p1"}, {"name", "Mix"}}, {{"id", "p2"}, {"name", "Chill"}}})},
                {"next", nullptr}});
    });
    server.Post(R"(/v1/playlists/([^/]+)/items)",
                [this](const httplib::Request& request, httplib::Response& response) {
                    // Uses the requested path, not the pattern, so a scripted answer is queued
                    // under a concrete path such as "/v1/playlists/p1/items".
                    if (answerScripted(request.path, response)) return;
                    if (!authorized(request, response, false)) return;
                    // The body is not examined; a test that cares about the added track reads it
                    // from requests().
                    answer(response, 201, {{"snapshot_id", "snap"}});
                });
    server.Get("/v1/me", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerScripted("/v1/me", response)) return;
        if (!authorized(request, response, false)) return;
        answer(response, 200, {{"id", "user-42"}, {"display_name", "Alice"}});
    });
}

} // namespace orvell
