#pragma once

#include <QLocalServer>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvell {

// One running instance per user: the first launch listens on a local socket, and later launches
// hand it their URLs and end. The socket is reachable by the same user only.
class SingleInstance {
public:
    using URLsHandler = std::function<void(const std::vector<std::string>& urls)>;

    // More than this from one launch is not a list of URLs; the connection is dropped.
    static constexpr std::size_t maximumMessageSize = 64 * 1024;

    explicit SingleInstance(std::filesystem::path socketPath = defaultSocketPath());

    // "$XDG_RUNTIME_DIR/orvell.socket"; without that folder, one named after the user in the
    // temporary folder.
    static std::filesystem::path defaultSocketPath();

    // Hands the URLs (possibly none) to the running instance; false when none is running.
    bool forwardToRunningInstance(const std::vector<std::string>& urls);

    // Becomes the running instance: from now on the URLs of later launches go to `handler` on
    // the main thread. A socket left behind by an instance that ended is replaced. False when
    // the socket cannot be made.
    bool listen(URLsHandler handler);

private:
    void accept();

    std::filesystem::path socketPath_;
    QLocalServer server_;
    URLsHandler handler_;
};

} // namespace orvell
