/*
 * Plays a small Mastodon server for tests: registration, token exchange, account check, instance
 * limits and posting. Each handler first offers the request to answerQueued, so a test can script
 * failures for a path, and falls back to its normal behaviour once that path's queue is empty.
 * Queued answers, the character limit and the accepted posts are shared between the test and the
 * server's handlers, and mutex_ guards them.
 */
#include "core/channels/activitypub/testing/MastodonTestServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

void answerJSON(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

bool carriesToken(const httplib::Request& request) {
    return request.get_header_value("Authorization") ==
           std::string("Bearer ") + MastodonTestServer::accessToken;
}

void refuseToken(httplib::Response& response) {
    answerJSON(response, 401, {{"error", "The access token is invalid"}});
}

// Mastodon's count, written apart from the client's: a link, up to the next blank or line break,
// is 23; any other code point one (the tests post no joined emoji).
std::size_t mastodonLength(const std::string& text) {
    static const std::regex link(R"(https?://[^\s]+)");
    const auto linkless = std::regex_replace(text, link, std::string(23, 'x'));
    // Counts the bytes that begin a UTF-8 code point. Continuation bytes have the form 10xxxxxx
    // and are skipped, so "é" with its two bytes counts as one.
    return static_cast<std::size_t>(
        std::count_if(linkless.begin(), linkless.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

} // namespace

// The handlers capture this, so the object must stay where it is while the server can still
// receive requests.
MastodonTestServer::MastodonTestServer() {
    auto& server = server_.server();
    server.Post("/api/v1/apps", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerQueued(request, response)) return;
        answerJSON(response, 200,
                   {{"id", "563419"},
                    {"name", request.get_param_value("client_name")},
                    {"website", nullptr},
                    {"redirect_uri", request.get_param_value("redirect_uris")},
                    {"client_id", clientID},
                    {"client_secret", clientSecret}});
    });
    server.Post("/oauth/token", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerQueued(request, response)) return;
        // The code, both client values and the redirect address must all match what the client was
        // given or sent; one difference gives the 400 answer below. The code is not used up, so
        // the same exchange can succeed again.
        const bool granted = request.get_param_value("grant_type") == "authorization_code" &&
                             request.get_param_value("code") == authorizationCode &&
                             request.get_param_value("client_id") == clientID &&
                             request.get_param_value("client_secret") == clientSecret &&
                             request.get_param_value("redirect_uri") == "orvell://oauth/activitypub";
        if (!granted) {
            answerJSON(
                response, 400,
                {{"error", "invalid_grant"},
                 {"error_description", "The provided authorization grant is invalid, expired, revoked, does "
                                       "not match the redirection URI used in the authorization request, or "
                                       "was issued to another client."}});
            return;
        }
        answerJSON(response, 200,
                   {{"access_token", accessToken},
                    {"token_type", "Bearer"},
                    {"scope", request.get_param_value("scope")},
                    {"created_at", 1700000000}});
    });
    server.Get("/api/v1/accounts/verify_credentials",
               [this](const httplib::Request& request, httplib::Response& response) {
                   if (answerQueued(request, response)) return;
                   if (!carriesToken(request)) return refuseToken(response);
                   answerJSON(response, 200, {{"id", "14715"}, {"username", username}, {"acct", username}});
               });
    for (const auto* path : {"/api/v2/instance", "/api/v1/instance"}) {
        server.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
            if (answerQueued(request, response)) return;
            // Taken only after answerQueued has returned, since that function locks the same mutex
            // itself.
            const std::lock_guard lock(mutex_);
            answerJSON(
                response, 200,
                {{"domain", "127.0.0.1"},
                 {"configuration",
                  {{"statuses", {{"max_characters", characterLimit_}, {"max_media_attachments", 4}}}}}});
        });
    }
    server.Post("/api/v1/statuses", [this](const httplib::Request& request, httplib::Response& response) {
        if (answerQueued(request, response)) return;
        // The token is checked before the text, so a post that is both unauthorised and blank gets
        // 401 and not 422.
        if (!carriesToken(request)) return refuseToken(response);
        const auto text = request.get_param_value("status");
        if (text.empty()) {
            answerJSON(response, 422, {{"error", "Validation failed: Text can't be blank"}});
            return;
        }
        // Held to the end of the handler, so that checking the limit, looking up the key and
        // recording the post form one step.
        const std::lock_guard lock(mutex_);
        if (mastodonLength(text) > characterLimit_) {
            answerJSON(response, 422,
                       {{"error", "Validation failed: Text character limit of " +
                                      std::to_string(characterLimit_) + " exceeded"}});
            return;
        }
        const auto key = request.get_header_value("Idempotency-Key");
        // For a key not seen before, operator[] adds an empty string, which the next check reads
        // as "no post yet".
        auto id = key.empty() ? std::string() : statusByIdempotencyKey_[key];
        // A repeated key skips this block: the client gets the first post's id again and
        // statuses() does not grow. Without a key, each request counts as a new post.
        if (id.empty()) {
            statuses_.push_back(text);
            // The id follows from the number of posts so far, the new one included: the first is
            // "109000001".
            id = std::to_string(109000000 + statuses_.size());
            if (!key.empty()) statusByIdempotencyKey_[key] = id;
        }
        answerJSON(response, 200,
                   {{"id", id},
                    {"content", "<p>" + text + "</p>"},
                    {"visibility", request.get_param_value("visibility")}});
    });
}

void MastodonTestServer::queue(const std::string& path, std::vector<Answer> answers) {
    const std::lock_guard lock(mutex_);
    auto& queue = queued_[path];
    // Appends, so answers queued earlier for the same path are still given first.
    queue.insert(queue.end(), std::make_move_iterator(answers.begin()),
                 std::make_move_iterator(answers.end()));
}

void MastodonTestServer::setCharacterLimit(std::size_t limit) {
    const std::lock_guard lock(mutex_);
    characterLimit_ = limit;
}

// Returns a copy, which stays valid while the server goes on accepting posts.
std::vector<std::string> MastodonTestServer::statuses() const {
    const std::lock_guard lock(mutex_);
    return statuses_;
}

// Uses up one scripted answer for the request's path and returns true if there was one; the caller
// must then leave the response as it is. Queues are kept by path alone, whatever the HTTP method.
bool MastodonTestServer::answerQueued(const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
        // The lock covers only taking the answer out. It is released before the response is filled
        // and before the handler goes on to lock for itself.
        const std::lock_guard lock(mutex_);
        auto& queue = queued_[request.path];
        if (queue.empty()) return false;
        answer = std::move(queue.front());
        queue.pop_front();
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    // An answer without a body sets no content type either, which lets a test send a bare status
    // with headers.
    if (!answer.body.empty()) response.set_content(answer.body, answer.contentType);
    return true;
}

} // namespace orvell
