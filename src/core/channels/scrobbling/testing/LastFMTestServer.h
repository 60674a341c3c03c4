#pragma once

#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// A stand-in for the Last.fm web service on 127.0.0.1, serving "/2.0/" as Last.fm does: it
// refuses a call without the expected API key (403, error 10) or whose "api_sig" is not the
// signature under the expected shared secret (403, error 13), a call without "format=json" (400)
// and a POST whose body is not form-encoded (400, error 6). It knows one account, one request token
// and one track:
//   auth.getToken              {"token": <token>}
//   auth.getSession            the account's session once the token is authorised; otherwise
//                              403 with error 14 (not authorised) or 4 (another token)
//   user.getInfo               the account's user for its session key
//   track.scrobble, track.updateNowPlaying, track.love, track.unlove
//                              a Last.fm-like answer (love and unlove: {})
//   track.getInfo (GET)        {"track": <the track>}
// A call that needs a session ("sk") with another key gets 403 with error 9; one that lacks a
// parameter its method needs gets 400 with error 6. Tests may queue other answers per method.
class LastFMTestServer {
public:
    using Answer = ListenBrainzTestServer::Answer;
    using Parameters = std::map<std::string, std::string>;

    // A call that passed the key and signature checks.
    struct Call {
        // "GET" or "POST".
        std::string httpMethod;
        // Every parameter as received, "api_sig" and "format" included.
        Parameters parameters;
    };

    static constexpr std::string_view defaultToken = "token-from-the-test-server";
    static constexpr std::string_view defaultSessionKey = "session-key-from-the-test-server";
    static constexpr std::string_view defaultUsername = "test-server-user";

    LastFMTestServer(std::string apiKey, std::string apiSecret);

    platform::TestHttpServer& http() { return server_; }
    // "http://127.0.0.1:PORT", the origin to give the client; the service is at origin() + "/2.0/".
    std::string origin() const { return server_.baseUrl(); }

    // The token auth.getToken hands out; a new one is not yet authorised.
    void setToken(std::string token);
    // The user has approved the token in the browser: auth.getSession exchanges it from now on.
    void authoriseToken();
    void setAccount(std::string sessionKey, std::string username);
    // The "track" object of the track.getInfo answer; by default a track without album or flags.
    void setTrack(nlohmann::json track);

    // Answers to the next calls of `method` that pass the checks, in turn; afterwards the server
    // answers on its own again.
    void queueAnswers(const std::string& method, std::vector<Answer> answers);

    std::vector<Call> calls() const;
    // The calls of one Last.fm method, e.g. "track.scrobble".
    std::vector<Call> calls(std::string_view method) const;

    // The signature Last.fm expects of `parameters` ("api_sig" and "format" left out), computed
    // here on its own so that the client's computation is checked against it.
    std::string expectedSignature(const Parameters& parameters) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    Answer replyTo(const httplib::Request& request);
    Answer answer(const std::string& method, const Parameters& parameters);

    const std::string apiKey_;
    const std::string apiSecret_;
    mutable std::mutex mutex_;
    std::string token_{defaultToken};
    bool tokenAuthorised_ = false;
    std::string sessionKey_{defaultSessionKey};
    std::string username_{defaultUsername};
    nlohmann::json track_;
    std::map<std::string, std::deque<Answer>, std::less<>> queued_;
    std::vector<Call> calls_;
    platform::TestHttpServer server_;
};

} // namespace orvell
