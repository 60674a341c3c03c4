#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A TCP server on 127.0.0.1 that answers each connection, once it has read the request's header,
// with the next of its fixed byte strings and closes it: replies no HTTP server library would send,
// such as one cut off in the middle of its header. Gives up waiting after `waitLimit`, so a
// fault fails the test instead of hanging it.
class RawReplyServer {
public:
    explicit RawReplyServer(std::vector<std::string> replies,
                            std::chrono::milliseconds waitLimit = std::chrono::seconds(10));
    explicit RawReplyServer(std::string reply) : RawReplyServer(std::vector{std::move(reply)}) {}
    ~RawReplyServer();

    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // The bytes of each request up to the end of its header, once every reply has gone out.
    std::vector<std::string> received();

private:
    void serve();

    std::vector<std::string> replies_;
    std::chrono::milliseconds waitLimit_;
    std::mutex mutex_;
    std::vector<std::string> received_;
    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace platform
