#pragma once

#include "core/channels/spotify/SpotifyAPI.h"
#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvell {

// The Spotify Web API and accounts service on 127.0.0.1, checking what they check: the token
// endpoint takes the three grants as forms (the application's secret for client credentials, the
// issued code with its redirect URI and a verifier for the code, a refresh token it issued), and
// every Web API route wants a bearer token it issued for that purpose (application tokens for the
// search, user tokens for the rest), answering 401 otherwise. The library is kept, so a test reads
// what was saved.
class SpotifyTestServer {
public:
    static constexpr const char* clientID = "client-1234";
    static constexpr const char* clientSecret = "secret-5678";
    static constexpr const char* authorizationCode = "code-abc";
    static constexpr const char* redirectURI = "orvell://oauth/spotify";

    struct Answer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers{};
        std::string body{};
    };

    SpotifyTestServer();

    std::string baseUrl() const { return server_.baseUrl(); }
    SpotifyHosts hosts() const { return {.api = baseUrl(), .accounts = baseUrl()}; }
    httplib::Server& server() { return server_.server(); }
    std::vector<platform::RecordedHttpRequest> requests() const { return server_.requests(); }
    // The requests to one path, in order.
    std::vector<platform::RecordedHttpRequest> requests(const std::string& path) const;

    // A new user access token and refresh token, as a completed login leaves them.
    std::pair<std::string, std::string> issueUserTokens();
    // The lifetime in seconds that the next tokens are issued with.
    void setExpiresIn(long long seconds);
    // Whether a refresh answers a new refresh token too.
    void setRotatesRefreshTokens(bool rotates);
    // The next answers of `path` are these, in turn, before the routes answer again.
    void answerNext(const std::string& path, std::vector<Answer> answers);
    // The search hits, as the "items" of the search answer.
    void setSearchItems(nlohmann::json items);

    std::set<std::string> library() const;

    // A search hit with the given id, an artist with a URI and an album with two images.
    static nlohmann::json track(const std::string& id, const std::string& name = "Song",
                                const std::string& artist = "Artist");

private:
    void route();
    bool answerScripted(const std::string& path, httplib::Response& response);
    bool authorized(const httplib::Request& request, httplib::Response& response, bool application);
    nlohmann::json tokenAnswer(bool application, bool withRefreshToken);

    platform::TestHttpServer server_;
    mutable std::mutex mutex_;
    int serial_ = 0;
    long long expiresIn_ = 3600;
    bool rotates_ = true;
    std::set<std::string> applicationTokens_;
    std::set<std::string> userTokens_;
    std::set<std::string> refreshTokens_;
    std::map<std::string, std::deque<Answer>> scripted_;
    nlohmann::json searchItems_;
    std::set<std::string> library_;
};

} // namespace orvell
