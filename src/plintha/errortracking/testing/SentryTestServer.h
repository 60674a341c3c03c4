#pragma once

#include "platform/foundation/Date.h"
#include "platform/http/testing/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace plintha {

// An error-tracking service on 127.0.0.1 that accepts every envelope, and error tracking sending
// to it while the server lives: a current SentryClient that records every trace, and the
// process's HTTP exchanges watched.
class SentryTestServer {
public:
    explicit SentryTestServer(platform::Date now);
    ~SentryTestServer();

    SentryTestServer(const SentryTestServer&) = delete;
    SentryTestServer& operator=(const SentryTestServer&) = delete;

    // Stops error tracking once what is queued has gone out, and returns what arrived: each
    // envelope's item under its type ("event", "transaction").
    std::multimap<std::string, nlohmann::json> sentItems();

private:
    platform::TestHttpServer server_;
};

} // namespace plintha
