/*
 * Passes URLs between launches over a local socket. A launch is one connection: the sender writes
 * its URLs as newline-ended lines and disconnects, and the listener gathers bytes until the
 * disconnect, then splits them and calls the handler once. Both sides check the folder before
 * using the socket, and the peer's user before any data moves. Forwarding has to be tried before
 * listen(), because listen() may remove the socket file it finds at the path.
 */
#include "ui/shell/SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvell {

namespace {

constexpr int connectTimeoutMilliseconds = 2000;

QString socketName(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::vector<std::string> urlsOf(const QByteArray& message) {
    std::vector<std::string> urls;
    for (const auto& line : message.split('\n')) {
        // The last newline leaves an empty piece: "a\nb\n" splits into a, b and nothing. A launch
        // without URLs sends no bytes and gives an empty list.
        if (!line.isEmpty()) urls.push_back(line.toStdString());
    }
    return urls;
}

// A folder that no other user can have prepared or can enter: not a link, the user's own, with no
// access for group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, where stat would follow it and judge the target.
    if (::lstat(folder.c_str(), &info) != 0) return false;
    // Mode 0700 passes, while 0750 fails, as 0750 & 077 leaves 050.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path socketPath,
                               std::chrono::milliseconds connectionTimeLimit)
    : socketPath_(std::move(socketPath)), connectionTimeLimit_(connectionTimeLimit) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
}

bool SingleInstance::canHandOver(const std::vector<std::string>& urls) {
    std::size_t size = 0;
    for (const auto& url : urls)
        size += url.size() + 1;
    // Each URL costs its length plus a newline, as in the message sent: URLs of 10 and 20 bytes
    // count as 32. Exactly the maximum still fits, since the listener drops only larger messages.
    return size <= maximumMessageSize;
}

std::filesystem::path SingleInstance::defaultSocketPath() {
    // An unset, empty or relative value falls through to the temporary folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        return std::filesystem::path(runtime) / "orvell.socket";
    }
    return std::filesystem::path(QDir::tempPath().toStdString()) / ("orvell-" + std::to_string(getuid())) /
           "orvell.socket";
}

bool SingleInstance::forwardToRunningInstance(const std::vector<std::string>& urls) {
    if (!isPrivateFolder(socketPath_.parent_path())) return false;
    QLocalSocket socket;
    socket.connectToServer(socketName(socketPath_));
    if (!socket.waitForConnected(connectTimeoutMilliseconds)) return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    QByteArray message;
    for (const auto& url : urls)
        message += QByteArray::fromStdString(url) + '\n';
    socket.write(message);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(connectTimeoutMilliseconds)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMilliseconds);
    return true;
}

bool SingleInstance::listen(URLsHandler handler) {
    handler_ = std::move(handler);
    // The folder of the fallback socket is made here; an existing one must already be private,
    // since another user could have made it first.
    if (::mkdir(socketPath_.parent_path().c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Needed after EEXIST too, which says nothing about who owns the entry or whether it is a
    // folder.
    if (!isPrivateFolder(socketPath_.parent_path())) return false;
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { accept(); });
    if (server_.listen(socketName(socketPath_))) return true;
    // Nobody answered on it, so the socket is one that an ended instance left behind.
    QLocalServer::removeServer(socketName(socketPath_));
    return server_.listen(socketName(socketPath_));
}

void SingleInstance::accept() {
    // One signal can stand for several waiting connections, so the queue is drained.
    while (auto* socket = server_.nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor()) || openConnections_ >= maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        // Tying the count to the socket's destruction covers every way a connection ends, provided
        // each path calls deleteLater().
        QObject::connect(socket, &QObject::destroyed, &server_, [this] { --openConnections_; });
        QTimer::singleShot(connectionTimeLimit_, socket, [socket] {
            // What came so far is no launch's whole list of URLs.
            QObject::disconnect(socket, &QLocalSocket::disconnected, nullptr, nullptr);
            socket->abort();
            socket->deleteLater();
        });
        auto message = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, message] {
            *message += socket->readAll();
            if (static_cast<std::size_t>(message->size()) > maximumMessageSize) socket->abort();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, message] {
            *message += socket->readAll();
            socket->deleteLater();
            // The abort for an oversized message also ends up here, so the size is tested again
            // before the handler is called.
            if (static_cast<std::size_t>(message->size()) > maximumMessageSize) return;
            handler_(urlsOf(*message));
        });
    }
}

} // namespace orvell
