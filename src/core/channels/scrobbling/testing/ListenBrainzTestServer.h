#pragma once

#include "platform/http/HttpHeaders.h"
#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// Why a ListenBrainz server refuses the body of a submission, or nothing when it accepts it: the
// listen type, the number of listens it allows, "listened_at" required for finished and imported
// listens and refused for now playing, non-empty artist and track names, and the types of the
// additional fields.
std::optional<std::string> listenFormatViolation(const nlohmann::json& body);

// A stand-in for the submission endpoint of a ListenBrainz server (or of Rocksky, which takes the
// same listens) on 127.0.0.1. It answers 401 to a request without "Authorization: Token <token>",
// 400 with the reason to a body that a ListenBrainz server refuses, and otherwise 200 with
// {"status": "ok"}, unless a test queued other answers. Other endpoints are set up on http().
class ListenBrainzTestServer {
public:
    struct Answer {
        int status = 200;
        platform::HttpHeaders headers{};
        std::string body{};
    };

    explicit ListenBrainzTestServer(std::string token, std::string submitPath = "/1/submit-listens");

    platform::TestHttpServer& http() { return server_; }
    const platform::TestHttpServer& http() const { return server_; }
    std::string baseUrl() const { return server_.baseUrl(); }

    // The answers to the next valid submissions, in turn; afterwards it accepts again.
    void queueAnswers(std::vector<Answer> answers);

    // The bodies of the submissions it accepted with 200.
    std::vector<nlohmann::json> accepted() const;

private:
    const std::string token_;
    mutable std::mutex mutex_;
    std::deque<Answer> queued_;
    std::vector<nlohmann::json> accepted_;
    platform::TestHttpServer server_;
};

} // namespace orvell
