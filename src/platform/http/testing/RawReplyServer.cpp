/*
 * Plays back canned replies over a plain TCP socket, one connection per reply. The constructor
 * opens the listening socket before it starts the thread, so a client can connect as soon as the
 * object exists. serve() then runs on that thread until the replies run out or a wait for a
 * connection fails, and received() joins it before reading what it gathered.
 */
#include "platform/http/testing/RawReplyServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace platform {

RawReplyServer::RawReplyServer(std::vector<std::string> replies, std::chrono::milliseconds waitLimit)
    : replies_(std::move(replies)), waitLimit_(waitLimit) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname() then reports.
    sockaddr_in address{
        .sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 1) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket_ >= 0) ::close(socket_);
        throw std::runtime_error("RawReplyServer cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawReplyServer::~RawReplyServer() {
    ::shutdown(socket_, SHUT_RDWR);
    // The descriptor is closed only after the join, because serve() may still be using it.
    if (thread_.joinable()) thread_.join();
    ::close(socket_);
}

std::vector<std::string> RawReplyServer::received() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return received_;
}

void RawReplyServer::serve() {
    // The limit applies to each wait on its own, not to the whole run.
    const auto timeout = static_cast<int>(waitLimit_.count());
    for (const auto& reply : replies_) {
        pollfd listening{.fd = socket_, .events = POLLIN, .revents = 0};
        if (::poll(&listening, 1, timeout) != 1 || (listening.revents & POLLIN) == 0) return;
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[4096];
        pollfd reading{.fd = connection, .events = POLLIN, .revents = 0};
        // A header may arrive in several reads. If the client closes or goes quiet first, the
        // reply is sent anyway.
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, timeout) == 1) {
            const auto count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        [[maybe_unused]] const auto written = ::write(connection, reply.data(), reply.size());
        ::close(connection);
        std::lock_guard lock(mutex_);
        received_.push_back(request.substr(0, request.find("\r\n\r\n") + 4));
    }
}

} // namespace platform
