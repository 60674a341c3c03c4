/*
 * Plays the Last.fm web API for tests on an HTTP server. A request goes from handle to replyTo,
 * which gathers its parameters, checks format, key and signature and records the call, and then to
 * answer, which prefers a queued answer and otherwise builds one from the token, account and track
 * set by the test. mutex_ guards that state, the queues and the recorded calls, since tests change
 * and read them while requests are served.
 */
#include "core/channels/scrobbling/testing/LastFMTestServer.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;
using Answer = LastFMTestServer::Answer;

// The HTTP status and the API's own error code are separate: an unauthorised token is status 403
// with code 14.
Answer lastFMError(int status, int code, std::string message) {
    return {status, {}, json{{"error", code}, {"message", std::move(message)}}.dump()};
}

Answer ok(const json& body) {
    return {200, {}, body.dump()};
}

// An empty list marks a known method with nothing to check here; a method absent from the map is
// unknown. user.getInfo lists no "sk" because answer reports a missing one as a session error (9),
// not as a missing parameter (6).
const std::map<std::string, std::vector<const char*>, std::less<>>& requiredParameters() {
    static const std::map<std::string, std::vector<const char*>, std::less<>> required{
        {"auth.getToken", {}},
        {"auth.getSession", {"token"}},
        {"user.getInfo", {}},
        {"track.scrobble", {"sk", "artist[0]", "track[0]", "timestamp[0]"}},
        {"track.updateNowPlaying", {"sk", "artist", "track"}},
        {"track.love", {"sk", "artist", "track"}},
        {"track.unlove", {"sk", "artist", "track"}},
        {"track.getInfo", {"artist", "track"}},
    };
    return required;
}

} // namespace

LastFMTestServer::LastFMTestServer(std::string apiKey, std::string apiSecret)
    : apiKey_(std::move(apiKey)), apiSecret_(std::move(apiSecret)),
      track_({{"name", "Test Track"}, {"url", "https://www.last.fm/music/Test+Artist/_/Test+Track"}}) {
    // The handler keeps `this`, so the object must stay where it is while the server runs.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_.server().Get("/2.0/", handler);
    server_.server().Post("/2.0/", handler);
}

void LastFMTestServer::setToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
    // A new token starts unauthorised, so authoriseToken has to come after setToken, not before.
    tokenAuthorised_ = false;
}

void LastFMTestServer::authoriseToken() {
    std::lock_guard lock(mutex_);
    tokenAuthorised_ = true;
}

void LastFMTestServer::setAccount(std::string sessionKey, std::string username) {
    std::lock_guard lock(mutex_);
    sessionKey_ = std::move(sessionKey);
    username_ = std::move(username);
}

void LastFMTestServer::setTrack(json track) {
    std::lock_guard lock(mutex_);
    track_ = std::move(track);
}

void LastFMTestServer::queueAnswers(const std::string& method, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    auto& queue = queued_[method];
    for (auto& answer : answers)
        queue.push_back(std::move(answer));
}

std::vector<LastFMTestServer::Call> LastFMTestServer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<LastFMTestServer::Call> LastFMTestServer::calls(std::string_view method) const {
    std::vector<Call> matching;
    // calls() returns a copy, so moving out of it leaves the record intact. It also takes the lock
    // itself; locking here as well would lock mutex_ twice on one thread.
    for (auto& call : calls()) {
        if (call.parameters["method"] == method) matching.push_back(std::move(call));
    }
    return matching;
}

// Joins names and values without separators, appends the secret and takes the MD5 as lower-case
// hex. With api_key=k, then method=m, and the secret s, the text is "api_keykmethodms". The
// signature cannot cover itself, and "format" is left out of it too.
std::string LastFMTestServer::expectedSignature(const Parameters& parameters) const {
    std::string text;
    for (const auto& [name, value] : parameters) {
        if (name != "api_sig" && name != "format") text += name + value;
    }
    text += apiSecret_;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    std::size_t length = 0;
    if (EVP_Q_digest(nullptr, "MD5", nullptr, text.data(), text.size(), digest.data(), &length) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    std::string hex;
    // Only the first `length` bytes are the digest, 16 for MD5; the array has room for the longest
    // one. Two padded digits a byte, 5 as "05", give 32 characters.
    for (std::size_t index = 0; index < length; ++index)
        hex += fmt::format("{:02x}", digest[index]);
    return hex;
}

void LastFMTestServer::handle(const httplib::Request& request, httplib::Response& response) {
    const auto reply = replyTo(request);
    response.status = reply.status;
    for (const auto& header : reply.headers)
        response.set_header(header.name, header.value);
    if (!reply.body.empty()) response.set_content(reply.body, "application/json");
}

Answer LastFMTestServer::replyTo(const httplib::Request& request) {
    Parameters parameters;
    if (request.method == "POST") {
        // Compares the start only, so a charset after the type is accepted. For a POST just the
        // body counts; parameters in its URL are not read.
        if (!request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
            return lastFMError(400, 6, "Invalid parameters - the body must be form-encoded");
        }
        httplib::Params form;
        httplib::detail::parse_query_text(request.body, form);
        parameters.insert(form.begin(), form.end());
    } else {
        parameters.insert(request.params.begin(), request.params.end());
    }
    if (parameters["format"] != "json")
        return {400, {}, "<lfm status=\"failed\">only JSON answers here</lfm>"};
    if (parameters["api_key"] != apiKey_) {
        return lastFMError(403, 10, "Invalid API key - You must be granted a valid key by last.fm");
    }
    // An absent signature reads as an empty string here and so fails too. Requests refused up to
    // this point never reach calls().
    if (parameters["api_sig"] != expectedSignature(parameters)) {
        return lastFMError(403, 13, "Invalid method signature supplied");
    }
    {
        // The block ends the lock before answer takes it again. Recording comes first, so calls
        // that answer then refuses are listed as well.
        std::lock_guard lock(mutex_);
        calls_.push_back({.httpMethod = request.method, .parameters = parameters});
    }
    return answer(parameters["method"], parameters);
}

Answer LastFMTestServer::answer(const std::string& method, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    // A queued answer skips the parameter and session checks below, but not those of replyTo. Once
    // the queue is empty the usual answers return.
    if (auto queue = queued_.find(method); queue != queued_.end() && !queue->second.empty()) {
        auto next = std::move(queue->second.front());
        queue->second.pop_front();
        return next;
    }
    const auto required = requiredParameters().find(method);
    if (required == requiredParameters().end()) {
        return lastFMError(400, 3, "Invalid Method - No method with that name in this package");
    }
    for (const auto* name : required->second) {
        if (!parameters.contains(name))
            return lastFMError(400, 6, std::string("Invalid parameters - ") + name);
    }
    const auto sessionKey = parameters.find("sk");
    // A session key is checked whenever it is sent: track.getInfo passes without one but is
    // refused with a wrong one.
    if (method == "user.getInfo" || sessionKey != parameters.end()) {
        if (sessionKey == parameters.end() || sessionKey->second != sessionKey_) {
            return lastFMError(403, 9, "Invalid session key - Please re-authenticate");
        }
    }
    if (method == "auth.getToken") return ok({{"token", token_}});
    if (method == "auth.getSession") {
        // An unknown token is reported before an unauthorised one. Success does not use the token
        // up, so asking again gives the same session.
        if (parameters.at("token") != token_)
            return lastFMError(403, 4, "Invalid authentication token supplied");
        if (!tokenAuthorised_)
            return lastFMError(403, 14, "Unauthorized Token - This token has not been authorized");
        return ok({{"session", {{"name", username_}, {"key", sessionKey_}, {"subscriber", 0}}}});
    }
    if (method == "user.getInfo") return ok({{"user", {{"name", username_}, {"playcount", "0"}}}});
    if (method == "track.scrobble") {
        // Reports one accepted scrobble and echoes track[0], even when the request carries a
        // batch.
        return ok({{"scrobbles",
                    {{"scrobble", {{"track", {{"#text", parameters.at("track[0]")}}}}},
                     {"@attr", {{"accepted", 1}, {"ignored", 0}}}}}});
    }
    if (method == "track.updateNowPlaying") {
        return ok({{"nowplaying", {{"track", {{"#text", parameters.at("track")}}}}}});
    }
    if (method == "track.getInfo") return ok({{"track", track_}});
    // What is left, track.love and track.unlove, gets "{}"; a default-constructed json would be
    // sent as "null".
    return ok(json::object());
}

} // namespace orvell
