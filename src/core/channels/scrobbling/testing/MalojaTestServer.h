#pragma once

#include "platform/http/testing/TestHttpServer.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {

// A Maloja server's scrobble endpoint on 127.0.0.1: 403 as Maloja gives it for a wrong key, 400
// for a body without artists or title, otherwise the queued answers and then success. It also
// answers under a doubled slash, which a base URL ending in "/" produces.
class MalojaTestServer {
public:
    struct Answer {
        int status = 200;
        std::string body = R"({"status": "success"})";
    };

    explicit MalojaTestServer(std::string apiKey);

    void queue(std::vector<Answer> answers);

    std::string baseUrl() const { return server_.baseUrl(); }
    std::vector<platform::RecordedHttpRequest> requests() const { return server_.requests(); }

private:
    const std::string apiKey_;
    std::mutex mutex_;
    std::deque<Answer> queued_;
    platform::TestHttpServer server_;
};

} // namespace orvell
