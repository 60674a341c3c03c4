#pragma once

#include <QLocalServer>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvell {

// One running instance per user: the first launch listens on a local socket, and later launches
// hand it their URLs and end. The URLs can carry login codes, so both ends make sure that the
// other is the same user: the socket's folder must be the user's own and closed to everyone else,
// and each end checks the peer's credentials (SO_PEERCRED) before a byte is sent or read.
class SingleInstance {
public:
    using URLsHandler = std::function<void(const std::vector<std::string>& urls)>;

    // More than this from one launch is not a list of URLs; the connection is dropped.
    static constexpr std::size_t maximumMessageSize = 64 * 1024;
    // Launches hand over their URLs at once, so only a few connections are ever open together; a
    // connection beyond these is dropped, as is one still open after the time limit.
    static constexpr int maximumConnections = 8;
    static constexpr std::chrono::milliseconds defaultConnectionTimeLimit = std::chrono::seconds(5);

    explicit SingleInstance(std::filesystem::path socketPath = defaultSocketPath(),
                            std::chrono::milliseconds connectionTimeLimit = defaultConnectionTimeLimit);

    // Whether `urls` fit into one hand-over, which the running instance would otherwise drop.
    static bool canHandOver(const std::vector<std::string>& urls);

    // "$XDG_RUNTIME_DIR/orvell.socket"; without that folder, "orvell.socket" in a folder
    // "orvell-<uid>" of the temporary folder, which listen() makes private to the user.
    static std::filesystem::path defaultSocketPath();

    // Hands the URLs (possibly none) to the running instance; false when none is running, or when
    // the socket's folder or the listening process is not this user's own.
    bool forwardToRunningInstance(const std::vector<std::string>& urls);

    // Becomes the running instance: from now on the URLs of later launches go to `handler` on
    // the main thread; a connection from another user is dropped unread. A socket left behind by
    // an instance that ended is replaced. False when the socket cannot be made, or when its
    // folder is not the user's own or is open to others.
    bool listen(URLsHandler handler);

private:
    void accept();

    std::filesystem::path socketPath_;
    std::chrono::milliseconds connectionTimeLimit_;
    int openConnections_ = 0;
    QLocalServer server_;
    URLsHandler handler_;
};

} // namespace orvell
