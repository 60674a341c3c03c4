#pragma once

#include "platform/http/HttpHeaders.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// What a TestHttpServer received.
struct RecordedHttpRequest {
    std::string method{};
    // Decoded path, without the query.
    std::string path{};
    // The request target exactly as sent, encoding and query included.
    std::string target{};
    HttpHeaders headers{};
    std::string body{};
    // Decoded query parameters.
    std::multimap<std::string, std::string> query{};
};

// An HTTP server on 127.0.0.1 at a port the system picks, serving on its own thread from
// construction until destruction. Register handlers through server() before sending requests
// (httplib's routing tables are not guarded). Every request is recorded before its response goes
// out, so a client that has its response can assert on requests(). The recording uses the
// server's post-routing handler; don't replace it.
class TestHttpServer {
public:
    TestHttpServer();
    // Serves https with the given PEM certificate and key instead.
    TestHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& privateKey);
    // Stops serving and waits for running handlers: release anything a handler waits on first.
    ~TestHttpServer();

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (https when serving TLS)
    std::string baseUrl() const;
    httplib::Server& server() { return *server_; }

    std::vector<RecordedHttpRequest> requests() const;

private:
    explicit TestHttpServer(std::unique_ptr<httplib::Server> server);
    void record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<RecordedHttpRequest> requests_;
    std::atomic<bool> listenReturned_ = false;
    std::thread thread_;
};

} // namespace platform
