#pragma once

#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyLinkCards.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// A personal data server, DID directory and handle resolver on 127.0.0.1 that checks what a real
// PDS checks: bearer tokens (an expired one is answered 400 "ExpiredToken"), single-use refresh
// tokens, the shape of a post record (its "$type", "createdAt" in RFC 3339 with "Z", "langs"),
// that every facet's byte range cuts exactly its "@handle", link text or "#tag" out of the UTF-8
// text, and that a card's thumbnail is a blob this server handed out of at most 1,000,000 bytes. A record
// that fails a check is answered 400 "InvalidRecord" with the reason. Routes other tests add (web pages for
// link cards) go through server().
class BlueskyTestServer {
public:
    static constexpr const char* handle = "alice.test";
    static constexpr const char* did = "did:plc:alice234567";
    static constexpr const char* appPassword = "abcd-efgh-ijkl-mnop";

    BlueskyTestServer();

    std::string baseUrl() const { return server_.baseUrl(); }
    int port() const { return server_.port(); }
    httplib::Server& server() { return server_.server(); }
    std::vector<platform::RecordedHttpRequest> requests() const { return server_.requests(); }
    // The requests to one XRPC method or path.
    std::vector<platform::RecordedHttpRequest> requests(const std::string& path) const;

    // Another account the handle resolution knows, for mentions.
    void addAccount(const std::string& handle, const std::string& did);
    // Whether the DID document lists this server as the PDS; without, resolution finds no PDS.
    void setListsPDS(bool listsPDS);

    // The tokens a client holds after a sign-in; the access token is valid until expireAccessToken().
    std::string currentAccessToken() const;
    std::string currentRefreshToken() const;
    void expireAccessToken();
    // The next answer of `method` (e.g. "com.atproto.repo.createRecord") is this one instead.
    void failNext(const std::string& method, int status, const std::string& error,
                  const std::string& message);

    // The live client with this server as the default service, the DID directory and the PDS, the
    // account of `keychain`, link cards from the addresses `peerFilter` allows, and a fixed clock.
    BlueskyClient client(ChannelKeychain keychain,
                         BlueskyLinkCards::PeerFilter peerFilter = allowEveryAddress) const;

    // The records created, as sent.
    std::vector<nlohmann::json> records() const;

private:
    static bool allowEveryAddress(const platform::IpAddress&) { return true; }

    struct Failure {
        int status;
        std::string error;
        std::string message;
    };

    void route();
    bool answerScriptedFailure(const std::string& method, httplib::Response& response);
    bool authorized(const httplib::Request& request, httplib::Response& response);
    nlohmann::json newSession();
    std::optional<std::string> recordProblem(const nlohmann::json& body) const;

    platform::TestHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> dids_;
    bool listsPDS_ = true;
    int tokenSerial_ = 0;
    std::string accessToken_;
    std::string refreshToken_;
    bool accessExpired_ = false;
    std::map<std::string, std::deque<Failure>> failures_;
    // The size of each blob handed out, by its link.
    std::map<std::string, std::size_t> blobSizes_;
    std::vector<nlohmann::json> records_;
};

} // namespace orvell
