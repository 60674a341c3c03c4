/*
 * Plays a Bluesky server for tests over HTTP: handle lookup, DID documents, sessions, blob uploads
 * and posts. route() installs the handlers; all but the DID document's first let a scripted
 * failure answer, then check the token where one is needed. mutex_ guards the shared state,
 * because requests are handled on other threads than the test's. answerScriptedFailure and
 * authorized take the lock themselves, so handlers call them before locking, while newSession and
 * recordProblem expect it held. A post is kept when recordProblem finds nothing wrong, and
 * records() then hands it to the test.
 */
#include "core/channels/bluesky/testing/BlueskyTestServer.h"

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& error, const std::string& message) {
    answer(response, status, {{"error", error}, {"message", message}});
}

// A missing header and another scheme both give an empty token; 7 is the length of "Bearer ".
std::string bearerToken(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

// "YYYY-MM-DDThh:mm:ss", an optional fraction of a second, and "Z".
bool isRFC3339UTC(const std::string& text) {
    // A "d" stands for a digit; the other characters stand for themselves.
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
    // The shape has 19 characters, so the shortest text that passes has 20. The size check also
    // keeps the loop and the substr() below within the text.
    if (text.size() < shape.size() + 1 || text.back() != 'Z') return false;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !isDigit(text[i]) : text[i] != shape[i]) return false;
    }
    // What lies between the seconds and the "Z": empty, or a dot with at least one digit, so ".5"
    // passes and "." does not.
    const auto fraction = std::string_view(text).substr(shape.size(), text.size() - shape.size() - 1);
    if (fraction.empty()) return true;
    return fraction.size() > 1 && fraction.front() == '.' && std::ranges::all_of(fraction.substr(1), isDigit);
}

} // namespace

// The account's own handle is entered like any other, so resolveHandle and the mention check know
// it without addAccount(). The handlers capture this, so the object must stay where it is while
// the server runs.
BlueskyTestServer::BlueskyTestServer() {
    dids_[handle] = did;
    route();
}

std::vector<platform::RecordedHttpRequest> BlueskyTestServer::requests(const std::string& path) const {
    std::vector<platform::RecordedHttpRequest> matching;
    for (auto& request : server_.requests()) {
        // Takes a full path or a bare method name: "com.atproto.server.getSession" finds
        // "/xrpc/com.atproto.server.getSession".
        if (request.path == path || request.path == "/xrpc/" + path) matching.push_back(std::move(request));
    }
    return matching;
}

void BlueskyTestServer::addAccount(const std::string& accountHandle, const std::string& accountDID) {
    std::lock_guard lock(mutex_);
    dids_[accountHandle] = accountDID;
}

void BlueskyTestServer::setListsPDS(bool listsPDS) {
    std::lock_guard lock(mutex_);
    // Read by newSession() for the session's didDoc and by the DID document route, so both list
    // the PDS or neither does.
    listsPDS_ = listsPDS;
}

std::string BlueskyTestServer::currentAccessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

std::string BlueskyTestServer::currentRefreshToken() const {
    std::lock_guard lock(mutex_);
    return refreshToken_;
}

void BlueskyTestServer::expireAccessToken() {
    std::lock_guard lock(mutex_);
    // The token text stays the same, so the server answers ExpiredToken rather than InvalidToken
    // until newSession() resets the flag.
    accessExpired_ = true;
}

void BlueskyTestServer::failNext(const std::string& method, int status, const std::string& error,
                                 const std::string& message) {
    std::lock_guard lock(mutex_);
    // Failures queue up per method: two calls make the next two requests to that method fail, in
    // the order given. The name goes without "/xrpc/".
    failures_[method].push_back({status, error, message});
}

BlueskyClient BlueskyTestServer::client(ChannelKeychain keychain,
                                        BlueskyLinkCards::PeerFilter peerFilter) const {
    // Service and DID directory both point at this server, so requests to either come here. The
    // date is constant, so times the client takes from it can be predicted. The link cards have an
    // HTTP client of their own, held to the given peer filter.
    return liveBlueskyClient({
        .api = std::make_shared<ATProtoAPI>(HttpSession(std::make_shared<platform::CurlHttpClient>(),
                                                        platform::dependency<platform::ClockKey>(),
                                                        std::chrono::seconds(10))),
        .hosts = {.service = baseUrl(), .didDirectory = baseUrl()},
        .keychain = std::move(keychain),
        .linkCards = std::make_shared<BlueskyLinkCards>(std::make_shared<platform::CurlHttpClient>(),
                                                        std::move(peerFilter)),
        .date = platform::DateGenerator::constant(ClientTestEnvironment::defaultNow),
    });
}

std::vector<json> BlueskyTestServer::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// True means the response is written and the handler must return at once.
bool BlueskyTestServer::answerScriptedFailure(const std::string& method, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    auto& queue = failures_[method];
    if (queue.empty()) return false;
    const auto failure = queue.front();
    queue.pop_front();
    refuse(response, failure.status, failure.error, failure.message);
    return true;
}

bool BlueskyTestServer::authorized(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const auto token = bearerToken(request);
    // Tested first, so that a request without a token cannot match an accessToken_ that is still
    // empty.
    if (token.empty()) {
        refuse(response, 401, "AuthenticationRequired", "Authentication Required");
    } else if (token != accessToken_) {
        // A token replaced by a newer session ends here, whether or not the current one has
        // expired.
        refuse(response, 400, "InvalidToken", "Token could not be verified");
    } else if (accessExpired_) {
        refuse(response, 400, "ExpiredToken", "Token has expired");
    } else {
        return true;
    }
    return false;
}

// The caller holds mutex_. Both tokens are replaced, so the earlier pair stops working at once:
// with serial 2, "access-2" and "refresh-2" are accepted and "access-1" is not.
json BlueskyTestServer::newSession() {
    ++tokenSerial_;
    accessToken_ = "access-" + std::to_string(tokenSerial_);
    refreshToken_ = "refresh-" + std::to_string(tokenSerial_);
    accessExpired_ = false;
    json session{
        {"accessJwt", accessToken_}, {"refreshJwt", refreshToken_}, {"handle", handle}, {"did", did}};
    if (listsPDS_) {
        session["didDoc"] = {{"id", did},
                             {"service", json::array({{{"id", "#atproto_pds"},
                                                       {"type", "AtprotoPersonalDataServer"},
                                                       {"serviceEndpoint", server_.baseUrl()}}})}};
    }
    return session;
}

// Gives the first problem found, or nothing for a record that passes. The caller holds mutex_,
// since dids_ and blobSizes_ are read. Fields read with at() must be there: without them the call
// throws instead of naming a problem.
std::optional<std::string> BlueskyTestServer::recordProblem(const json& body) const {
    if (body.value("repo", "") != did) return "repo is not the account's DID";
    if (body.value("collection", "") != "app.bsky.feed.post") return "wrong collection";
    if (!body.contains("record") || !body["record"].is_object()) return "no record";
    const auto& record = body["record"];
    if (record.value("$type", "") != "app.bsky.feed.post") return "record $type is not app.bsky.feed.post";
    if (!record.contains("text") || !record["text"].is_string()) return "record has no text";
    if (!record.contains("createdAt") || !record["createdAt"].is_string() ||
        !isRFC3339UTC(record["createdAt"].get<std::string>()))
        return "createdAt is not RFC 3339 in UTC";
    if (record.contains("langs")) {
        if (!record["langs"].is_array()) return "langs is not an array";
        for (const auto& language : record["langs"]) {
            if (!language.is_string() || language.get<std::string>().empty())
                return "a language is not a tag";
        }
    }
    const auto text = record["text"].get<std::string>();
    if (record.contains("facets")) {
        if (!record["facets"].is_array() || record["facets"].empty())
            return "facets is not a non-empty array";
        for (const auto& facet : record["facets"]) {
            const auto start = facet.at("index").at("byteStart").get<std::size_t>();
            const auto end = facet.at("index").at("byteEnd").get<std::size_t>();
            // Offsets are bytes with the end exclusive, so end may equal the text's size. Having
            // start below end keeps the subtraction that follows from wrapping.
            if (start >= end || end > text.size()) return "facet range outside the text";
            const auto cut = text.substr(start, end - start);
            const auto& feature = facet.at("features").at(0);
            const auto type = feature.value("$type", "");
            if (type == "app.bsky.richtext.facet#mention") {
                const auto mentioned = feature.value("did", "");
                bool matches = false;
                for (const auto& [knownHandle, knownDID] : dids_) {
                    // Several handles may share the DID; the text has to show one of them after
                    // "@".
                    if (knownDID == mentioned && cut == "@" + knownHandle) matches = true;
                }
                if (!matches) return "mention range \"" + cut + "\" does not name " + mentioned;
            } else if (type == "app.bsky.richtext.facet#link") {
                const auto uri = feature.value("uri", "");
                if (cut != uri && "https://" + cut != uri) return "link range \"" + cut + "\" is not " + uri;
            } else if (type == "app.bsky.richtext.facet#tag") {
                const auto tag = feature.value("tag", "");
                // The tag comes without its hash, which the text may write in either of two forms.
                if (cut != "#" + tag && cut != "\xef\xbc\x83" + tag)
                    return "tag range \"" + cut + "\" is not #" + tag;
            } else {
                return "unknown facet feature " + type;
            }
        }
    }
    if (record.contains("embed")) {
        const auto& embed = record["embed"];
        if (embed.value("$type", "") != "app.bsky.embed.external") return "embed is not external";
        const auto& external = embed.at("external");
        for (const char* key : {"uri", "title", "description"}) {
            if (!external.contains(key) || !external[key].is_string())
                return std::string("external lacks ") + key;
        }
        if (external.contains("thumb")) {
            const auto link = external["thumb"].at("ref").value("$link", "");
            const auto blob = blobSizes_.find(link);
            if (blob == blobSizes_.end()) return "thumb is not an uploaded blob";
            // Exactly 1000000 bytes pass, the same bound as BlueskyLinkCards::maxImageBytes.
            if (blob->second > 1'000'000) return "BlobTooLarge: thumb is larger than 1000000 bytes";
        }
    }
    return std::nullopt;
}

void BlueskyTestServer::route() {
    auto& http = server_.server();
    http.Get("/xrpc/com.atproto.identity.resolveHandle",
             [this](const httplib::Request& request, httplib::Response& response) {
                 if (answerScriptedFailure("com.atproto.identity.resolveHandle", response)) return;
                 std::lock_guard lock(mutex_);
                 const auto found = dids_.find(request.get_param_value("handle"));
                 if (found == dids_.end())
                     return refuse(response, 400, "InvalidRequest", "Unable to resolve handle");
                 answer(response, 200, {{"did", found->second}});
             });
    // Answers for each DID of this form, known to dids_ or not; the group leaves out the leading
    // slash.
    http.Get(R"(/(did:plc:[a-z2-7]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        json services = json::array();
        if (listsPDS_) {
            services.push_back({{"id", "#atproto_pds"},
                                {"type", "AtprotoPersonalDataServer"},
                                {"serviceEndpoint", server_.baseUrl()}});
        }
        answer(response, 200, {{"id", request.matches[1].str()}, {"service", services}});
    });
    http.Post("/xrpc/com.atproto.server.createSession", [this](const httplib::Request& request,
                                                               httplib::Response& response) {
        if (answerScriptedFailure("com.atproto.server.createSession", response)) return;
        // With exceptions off, a malformed body parses to a discarded value. That is no object, so
        // it is refused like a wrong password.
        const auto body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        if (!body.is_object() || body.value("identifier", "") != handle ||
            body.value("password", "") != appPassword)
            return refuse(response, 401, "AuthenticationRequired", "Invalid identifier or password");
        answer(response, 200, newSession());
    });
    http.Post("/xrpc/com.atproto.server.refreshSession",
              [this](const httplib::Request& request, httplib::Response& response) {
                  if (answerScriptedFailure("com.atproto.server.refreshSession", response)) return;
                  std::lock_guard lock(mutex_);
                  // Without the empty() test, a request with no token would equal a refreshToken_
                  // that is still empty.
                  if (bearerToken(request) != refreshToken_ || refreshToken_.empty())
                      return refuse(response, 400, "ExpiredToken", "Token has been revoked");
                  // The new session replaces the refresh token, so each one works once.
                  answer(response, 200, newSession());
              });
    http.Get("/xrpc/com.atproto.server.getSession",
             [this](const httplib::Request& request, httplib::Response& response) {
                 if (answerScriptedFailure("com.atproto.server.getSession", response)) return;
                 if (!authorized(request, response)) return;
                 answer(response, 200, {{"handle", handle}, {"did", did}});
             });
    http.Post("/xrpc/com.atproto.repo.uploadBlob",
              [this](const httplib::Request& request, httplib::Response& response) {
                  if (answerScriptedFailure("com.atproto.repo.uploadBlob", response)) return;
                  if (!authorized(request, response)) return;
                  std::lock_guard lock(mutex_);
                  // Blobs are not removed, so the count gives a new name each time: the first is
                  // "bafkreiblob1".
                  const auto link = "bafkreiblob" + std::to_string(blobSizes_.size() + 1);
                  // The size is enough for recordProblem(); the bytes are not stored here.
                  blobSizes_[link] = request.body.size();
                  answer(response, 200,
                         {{"blob",
                           {{"$type", "blob"},
                            {"ref", {{"$link", link}}},
                            {"mimeType", request.get_header_value("Content-Type")},
                            {"size", request.body.size()}}}});
              });
    http.Post("/xrpc/com.atproto.repo.createRecord", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
        if (answerScriptedFailure("com.atproto.repo.createRecord", response)) return;
        if (!authorized(request, response)) return;
        const auto body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        if (!body.is_object()) return refuse(response, 400, "InvalidRequest", "Body is not JSON");
        if (const auto problem = recordProblem(body)) return refuse(response, 400, "InvalidRecord", *problem);
        // Stored before the answer is built, so the first post's uri ends in "3k1" and its cid is
        // "bafyreirecord1".
        records_.push_back(body["record"]);
        answer(
            response, 200,
            {{"uri", std::string("at://") + did + "/app.bsky.feed.post/3k" + std::to_string(records_.size())},
             {"cid", "bafyreirecord" + std::to_string(records_.size())}});
    });
}

} // namespace orvell
