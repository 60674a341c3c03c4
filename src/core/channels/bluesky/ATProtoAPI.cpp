/*
 * Turns each AT Protocol call into one HTTP request and its answer into a typed result. A call
 * builds its request with the small helpers, adds the bearer token where one is needed, and passes
 * it through send(), which turns error answers into XrpcError. The successful body then goes to a
 * decoder that demands the fields the caller relies on. Personal data server endpoints are the
 * exception: they are read leniently, so a strange DID document never makes a sign-in fail.
 */
#include "core/channels/bluesky/ATProtoAPI.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/http/ResponseDecoding.h"
#include "platform/http/HttpUrl.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

std::string xrpcURL(const std::string& server, std::string_view method) {
    return server + "/xrpc/" + std::string(method);
}

std::string bearer(const std::string& token) {
    // A token that can't stand in a header is reported as a 401, before anything is sent. Callers
    // can therefore handle it in the same way as a token the server rejected. The message leaves
    // the token out.
    if (!isSafeHeaderValue(token)) throw XrpcError(401, "InvalidToken", "The stored token cannot be sent");
    return "Bearer " + token;
}

platform::HttpRequest jsonPost(std::string url, const json& body) {
    platform::HttpRequest request{.method = "POST", .url = std::move(url), .body = body.dump()};
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Accept", "application/json");
    return request;
}

platform::HttpRequest get(std::string url) {
    platform::HttpRequest request{.method = "GET", .url = std::move(url)};
    request.headers.add("Accept", "application/json");
    return request;
}

// Takes the request by value and returns it, so calls can wrap a freshly built request in one
// expression. If bearer() throws, send() is not reached.
platform::HttpRequest authorized(platform::HttpRequest request, const std::string& token) {
    request.headers.add("Authorization", bearer(token));
    return request;
}

// Gives nothing for a value that is no object, a missing key or a member that is no string, so it
// can be used on JSON of unknown shape without throwing.
std::optional<std::string> textMember(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The error an XRPC server put into the body of an error answer.
XrpcError xrpcError(const platform::HttpResponse& response) {
    // Parsing with exceptions turned off yields a discarded value for a body that is not JSON, and
    // textMember() finds nothing in it. A 502 with an HTML page thus becomes status 502 with empty
    // error and message, and the status is not lost to a parse error.
    const auto body = json::parse(response.body, nullptr, false);
    return XrpcError(response.status, textMember(body, "error").value_or(""),
                     textMember(body, "message").value_or(""));
}

// The PDS named by the DID document a session answer may carry; a document of another shape
// names none and does not spoil the answer.
std::optional<std::string> sessionPDS(const json& body) {
    const auto didDoc = body.find("didDoc");
    return didDoc == body.end() ? std::nullopt : ATProtoAPI::pdsEndpoint(*didDoc);
}

// The four strings are required and their absence fails the decoding. Only the endpoint may be
// missing.
ATProtoSession session(const json& body) {
    return {.accessJwt = requiredString(body, "accessJwt"),
            .refreshJwt = requiredString(body, "refreshJwt"),
            .handle = requiredString(body, "handle"),
            .did = requiredString(body, "did"),
            .pdsEndpoint = sessionPDS(body)};
}

// A DID in the form the directory serves, so that it can stand in a path as it is.
bool isPlcDID(const std::string& did) {
    // The rest must be 1 to 64 characters from a-z and 2-7. "did:plc:abc234" passes;
    // "did:plc:abc/1" fails on "/" and "1", and "did:web:abc" fails on the prefix. No accepted
    // character needs escaping or can start another path segment or a query.
    constexpr std::string_view method = "did:plc:";
    if (!did.starts_with(method)) return false;
    const auto identifier = std::string_view(did).substr(method.size());
    return !identifier.empty() && identifier.size() <= 64 && std::ranges::all_of(identifier, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
    });
}

} // namespace

// The text for what() leaves out empty parts: (400, "InvalidDID", "Not a did:plc identifier")
// reads "XRPC 400 InvalidDID: Not a did:plc identifier", and (502, "", "") reads "XRPC 502". The
// base class is initialized first, so the strings are still whole when the text is built; they are
// moved afterwards.
XrpcError::XrpcError(int status, std::string error, std::string message)
    : std::runtime_error("XRPC " + std::to_string(status) + (error.empty() ? "" : " " + error) +
                         (message.empty() ? "" : ": " + message)),
      status_(status), error_(std::move(error)), message_(std::move(message)) {}

ATProtoAPI::ATProtoAPI(HttpSession session) : session_(std::move(session)) {}

// Every call goes through here, which keeps the split between the two error types in one place.
platform::HttpResponse ATProtoAPI::send(platform::HttpRequest request, const std::stop_token& stop) const {
    try {
        return session_.send(std::move(request), nullptr, stop);
    } catch (const HttpRequestError& error) {
        // A status code means that the server did answer, so its response is there to be read.
        // Without one, the original error goes on unchanged, and callers can tell an unreachable
        // server from a refusal.
        if (error.statusCode()) throw xrpcError(*error.response());
        throw;
    }
}

ATProtoSession ATProtoAPI::createSession(const std::string& server, const std::string& identifier,
                                         const std::string& password, std::stop_token stop) const {
    const auto response = send(jsonPost(xrpcURL(server, "com.atproto.server.createSession"),
                                        {{"identifier", identifier}, {"password", password}}),
                               stop);
    return decodeJSONResponse<ATProtoSession>(response, session);
}

ATProtoSession ATProtoAPI::refreshSession(const std::string& server, const std::string& refreshJwt,
                                          std::stop_token stop) const {
    // Built by hand and not with jsonPost(), because this call has no body and so no content type.
    // It is authorized by the refresh token, not the access token.
    platform::HttpRequest request{.method = "POST",
                                  .url = xrpcURL(server, "com.atproto.server.refreshSession")};
    request.headers.add("Accept", "application/json");
    const auto response = send(authorized(std::move(request), refreshJwt), stop);
    return decodeJSONResponse<ATProtoSession>(response, session);
}

ATProtoSessionInfo ATProtoAPI::getSession(const std::string& server, const std::string& accessJwt,
                                          std::stop_token stop) const {
    const auto response =
        send(authorized(get(xrpcURL(server, "com.atproto.server.getSession")), accessJwt), stop);
    // This answer is decoded without tokens, so session() can't be used here: it would demand both
    // of them.
    return decodeJSONResponse<ATProtoSessionInfo>(response, [](const json& body) {
        return ATProtoSessionInfo{.handle = requiredString(body, "handle"),
                                  .did = requiredString(body, "did"),
                                  .pdsEndpoint = sessionPDS(body)};
    });
}

std::string ATProtoAPI::resolveHandle(const std::string& server, const std::string& handle,
                                      std::stop_token stop) const {
    // The handle is encoded because it goes into the query string, where a character such as "&"
    // would otherwise end the parameter.
    const auto url = xrpcURL(server, "com.atproto.identity.resolveHandle") + "?" +
                     platform::HttpUrl::formEncode({{"handle", handle}});
    const auto response = send(get(url), stop);
    return decodeJSONResponse<std::string>(response,
                                           [](const json& body) { return requiredString(body, "did"); });
}

json ATProtoAPI::didDocument(const std::string& directory, const std::string& did,
                             std::stop_token stop) const {
    // Checked before the address is built, since the DID is appended to the path as it is. A DID
    // of another method, such as "did:web:", ends here with a 400 that no server sent.
    if (!isPlcDID(did)) throw XrpcError(400, "InvalidDID", "Not a did:plc identifier");
    const auto response = send(get(directory + "/" + did), stop);
    return decodeJSONResponse<json>(response, [](const json& body) {
        // Only the outer shape is checked here. pdsEndpoint() copes with whatever the members turn
        // out to be.
        if (!body.is_object()) throw JSONShapeError("the DID document is not an object");
        return body;
    });
}

json ATProtoAPI::uploadBlob(const std::string& server, const std::string& accessJwt, const std::string& bytes,
                            const std::string& mimeType, std::stop_token stop) const {
    // The bytes are the body themselves, not wrapped in JSON, so the content type has to be that
    // of the data.
    platform::HttpRequest request{
        .method = "POST", .url = xrpcURL(server, "com.atproto.repo.uploadBlob"), .body = bytes};
    request.headers.add("Content-Type", mimeType);
    request.headers.add("Accept", "application/json");
    const auto response = send(authorized(std::move(request), accessJwt), stop);
    // The blob object is returned whole and uninterpreted, because the caller puts it into a
    // record as the server gave it.
    return decodeJSONResponse<json>(response, [](const json& body) { return requiredObject(body, "blob"); });
}

ATProtoRecordReference ATProtoAPI::createRecord(const std::string& server, const std::string& accessJwt,
                                                const std::string& repo, const std::string& collection,
                                                const json& record, std::stop_token stop) const {
    const json body{{"repo", repo}, {"collection", collection}, {"validate", true}, {"record", record}};
    const auto response =
        send(authorized(jsonPost(xrpcURL(server, "com.atproto.repo.createRecord"), body), accessJwt), stop);
    return decodeJSONResponse<ATProtoRecordReference>(response, [](const json& answer) {
        return ATProtoRecordReference{.uri = requiredString(answer, "uri"),
                                      .cid = requiredString(answer, "cid")};
    });
}

std::optional<std::string> ATProtoAPI::pdsEndpoint(const json& didDocument) {
    if (!didDocument.is_object()) return std::nullopt;
    const auto services = didDocument.find("service");
    if (services == didDocument.end() || !services->is_array()) return std::nullopt;
    for (const auto& service : *services) {
        // An entry that is no object or has no text type compares unequal too, and is skipped like
        // a service of another type.
        if (textMember(service, "type") != "AtprotoPersonalDataServer") continue;
        // A matching service whose endpoint is not text doesn't end the search; a later one can
        // still supply the address.
        if (auto endpoint = textMember(service, "serviceEndpoint")) return endpoint;
    }
    return std::nullopt;
}

} // namespace orvell
