#pragma once

#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {

// A stand-in for the track lookup of the Deezer public API on 127.0.0.1. GET "/track/isrc:<ISRC>"
// answers 200 with the track added for that ISRC, or like Deezer with an error object of code 800
// for an unknown one, unless a test queued other answers, which go first.
class DeezerTestServer {
public:
    struct Answer {
        int status = 200;
        std::string body{};
    };

    DeezerTestServer();

    std::string baseUrl() const { return server_.baseUrl(); }
    std::vector<platform::RecordedHttpRequest> requests() const { return server_.requests(); }

    void addTrack(const std::string& isrc, nlohmann::json track);
    // The answers to the next lookups, in turn.
    void queueAnswers(std::vector<Answer> answers);

    // The error object Deezer puts into a 200 answer.
    static std::string errorBody(int code, const std::string& message = "error");
    // A track as Deezer describes it, with its album.
    static nlohmann::json sampleTrack(std::int64_t id = 3135556);

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> tracks_;
    std::deque<Answer> queued_;
    platform::TestHttpServer server_;
};

} // namespace orvell
