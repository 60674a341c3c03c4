/*
 * Runs an httplib server on a thread of its own, on a free loopback port, and records the requests
 * it handles. The first two constructors choose plain HTTP or TLS and delegate to the third, which
 * binds, starts the thread and waits until the server is running. Requests are appended on the
 * server's threads and read from the test's, so a mutex guards the list.
 */
#include "platform/http/testing/TestHttpServer.h"

#include <stdexcept>

namespace platform {

TestHttpServer::TestHttpServer() : TestHttpServer(std::make_unique<httplib::Server>()) {}

TestHttpServer::TestHttpServer(const std::filesystem::path& certificate,
                               const std::filesystem::path& privateKey)
    : TestHttpServer(std::make_unique<httplib::SSLServer>(certificate.c_str(), privateKey.c_str())) {}

TestHttpServer::TestHttpServer(std::unique_ptr<httplib::Server> server)
    : server_(std::move(server)),
      scheme_(dynamic_cast<httplib::SSLServer*>(server_.get()) ? "https" : "http") {
    // An SSLServer with an unusable certificate or key reports itself invalid here.
    if (!server_->is_valid()) throw std::runtime_error("TestHttpServer cannot set up its server");
    server_->set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response&) { record(request); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("TestHttpServer cannot bind to 127.0.0.1");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Ends the constructor's wait when listening fails and is_running() never turns true.
        listenReturned_ = true;
    });

    // stop() does nothing until the accept loop runs, so the destructor could otherwise hang.
    while (!server_->is_running() && !listenReturned_)
        std::this_thread::yield();
    if (!server_->is_running()) {
        // Destroying a joinable std::thread terminates the process, so it is joined before the
        // throw.
        thread_.join();
        throw std::runtime_error("TestHttpServer cannot serve on 127.0.0.1");
    }
}

TestHttpServer::~TestHttpServer() {
    server_->stop();
    thread_.join();
}

std::string TestHttpServer::baseUrl() const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedHttpRequest> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestHttpServer::record(const httplib::Request& request) {
    RecordedHttpRequest recorded{
        .method = request.method, .path = request.path, .target = request.target, .body = request.body};
    for (const auto& [name, value] : request.headers) {
        // httplib files the peer's addresses among the headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        recorded.headers.add(name, value);
    }
    // Only the text after the first "?" is parsed: "/page?a=1" gives the pair a, 1.
    if (const auto question = request.target.find('?'); question != std::string::npos) {
        httplib::Params query;
        httplib::detail::parse_query_text(request.target.substr(question + 1), query);
        recorded.query.insert(query.begin(), query.end());
    }
    // Locks only for the append, with the copy built beforehand.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(recorded));
}

} // namespace platform
