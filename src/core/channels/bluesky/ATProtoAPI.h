#pragma once

#include "core/channels/http/HttpSession.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace orvell {

// An XRPC call that the server answered with an error status: the status and the "error" and
// "message" of its error body (empty when the body had none).
class XrpcError : public std::runtime_error {
public:
    XrpcError(int status, std::string error, std::string message);

    int status() const { return status_; }
    // The error's name, e.g. "ExpiredToken", "AuthenticationRequired", "RateLimitExceeded".
    const std::string& error() const { return error_; }
    const std::string& message() const { return message_; }

private:
    int status_;
    std::string error_;
    std::string message_;
};

// What createSession and refreshSession answer.
struct ATProtoSession {
    std::string accessJwt;
    std::string refreshJwt;
    std::string handle;
    std::string did;
    // The account's personal data server, from the DID document the answer carries.
    std::optional<std::string> pdsEndpoint{};

    friend bool operator==(const ATProtoSession&, const ATProtoSession&) = default;
};

// What getSession answers.
struct ATProtoSessionInfo {
    std::string handle;
    std::string did;
    std::optional<std::string> pdsEndpoint{};

    friend bool operator==(const ATProtoSessionInfo&, const ATProtoSessionInfo&) = default;
};

struct ATProtoRecordReference {
    std::string uri;
    std::string cid;

    friend bool operator==(const ATProtoRecordReference&, const ATProtoRecordReference&) = default;
};

// The AT Protocol calls the Bluesky side needs, over XRPC: each names the server it goes to
// ("https://host", no trailing "/"). An answer outside 2xx throws XrpcError; no answer, or a
// 2xx answer of the wrong shape, throws HttpRequestError. Nothing is retried here: a record
// created twice would be posted twice, so retrying is left to the outbox. Keeps no state.
class ATProtoAPI {
public:
    explicit ATProtoAPI(HttpSession session);

    ATProtoSession createSession(const std::string& server, const std::string& identifier,
                                 const std::string& password, std::stop_token stop = {}) const;
    ATProtoSession refreshSession(const std::string& server, const std::string& refreshJwt,
                                  std::stop_token stop = {}) const;
    ATProtoSessionInfo getSession(const std::string& server, const std::string& accessJwt,
                                  std::stop_token stop = {}) const;
    // The DID of `handle`.
    std::string resolveHandle(const std::string& server, const std::string& handle,
                              std::stop_token stop = {}) const;
    // The DID document of a "did:plc:" DID from the directory at `directory`.
    nlohmann::json didDocument(const std::string& directory, const std::string& did,
                               std::stop_token stop = {}) const;
    // The blob reference to put into a record.
    nlohmann::json uploadBlob(const std::string& server, const std::string& accessJwt,
                              const std::string& bytes, const std::string& mimeType,
                              std::stop_token stop = {}) const;
    // Creates `record` in the collection of the repository `repo`, validated by the server, under a
    // record key the server picks.
    ATProtoRecordReference createRecord(const std::string& server, const std::string& accessJwt,
                                        const std::string& repo, const std::string& collection,
                                        const nlohmann::json& record, std::stop_token stop = {}) const;

    // The endpoint of the document's first "AtprotoPersonalDataServer" service that has a text
    // endpoint; nothing when there is none or the document has another shape.
    static std::optional<std::string> pdsEndpoint(const nlohmann::json& didDocument);

private:
    platform::HttpResponse send(platform::HttpRequest request, const std::stop_token& stop) const;

    HttpSession session_;
};

} // namespace orvell
