#pragma once

#include "platform/http/testing/TestHttpServer.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {

// A Mastodon server's application registration, token exchange, account and status endpoints on
// 127.0.0.1, answering as Mastodon does: the registration gives `clientID` and `clientSecret`;
// the token endpoint exchanges `authorizationCode` for `accessToken` only with that registration
// and the application's redirect URI (400 "invalid_grant" otherwise); the account and status
// endpoints take only `accessToken` (401 otherwise); an empty status, or one over the character
// limit that both instance descriptions (/api/v2/instance and /api/v1/instance) state, gets 422,
// counted as Mastodon counts: every link 23, other characters one each; a status repeated with an
// Idempotency-Key already used gets the first answer again. Answers queued for a path go out
// first, in order.
class MastodonTestServer {
public:
    static constexpr const char* clientID = "client-id-1";
    static constexpr const char* clientSecret = "client-secret-1";
    static constexpr const char* authorizationCode = "authorization-code-1";
    static constexpr const char* accessToken = "access-token-1";
    static constexpr const char* username = "alice";

    struct Answer {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        // Such as "Retry-After".
        std::map<std::string, std::string> headers{};
    };

    MastodonTestServer();

    // For requests to `path` ("/api/v1/statuses"), before the server's own answers.
    void queue(const std::string& path, std::vector<Answer> answers);

    std::string baseUrl() const { return server_.baseUrl(); }
    std::vector<platform::RecordedHttpRequest> requests() const { return server_.requests(); }
    // 500 until set, as on a Mastodon server as installed.
    void setCharacterLimit(std::size_t limit);
    // The statuses it published, in order.
    std::vector<std::string> statuses() const;

private:
    bool answerQueued(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Answer>> queued_;
    std::size_t characterLimit_ = 500;
    std::vector<std::string> statuses_;
    std::map<std::string, std::string> statusByIdempotencyKey_;
    platform::TestHttpServer server_;
};

} // namespace orvell
