/*
 * Exercises the hand-over between launches over real Unix sockets in a temporary folder. Mostly
 * both ends live in one process: the sender's connection and bytes wait in the kernel until the
 * test runs the event loop, so tests forward first and then wait with processEventsUntil. Cases
 * that need another user are skipped without root; some of them fork a child that changes to
 * another uid. Several tests that expect a drop send a normal hand-over afterwards, which gives
 * the wait something to end on.
 */
#include "ui/shell/SingleInstance.h"

#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvell {
namespace {

// Runs the event loop until `done` holds; a guard ends the wait should it never.
template <class Predicate>
bool processEventsUntil(Predicate done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < guard)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so that a condition met just as the time ran out still counts.
    return done();
}

// Someone else on the machine; the tests run as root so that they can act as another user.
constexpr uid_t otherUser = 65534;

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the copy leaves out its last byte, so the path stays
    // null-terminated; a longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// Runs `body` in a child process and answers its exit status.
template <class Body>
pid_t inChild(Body body) {
    const pid_t child = ::fork();
    // _exit skips destructors and exit handlers, so the child neither deletes the temporary folder
    // nor tears down its copy of the application.
    if (child == 0) ::_exit(body());
    return child;
}

class SingleInstanceTest : public testing::Test {
protected:
    plintha::QtTestApplication application;
    platform::TemporaryDirectory folder{"orvell-single-instance"};
    // Built from folder, so it must be declared after it. The name hides the system call inside
    // the tests, which therefore write ::socket.
    std::filesystem::path socket = folder.path() / "orvell.socket";
};

TEST_F(SingleInstanceTest, LaterLaunchesHandTheirURLsToTheRunningOne) {
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(
        running.listen([&received](const std::vector<std::string>& urls) { received.push_back(urls); }));

    SingleInstance later(socket);
    EXPECT_TRUE(later.forwardToRunningInstance({"orvell://widget/open?trackID=1", "orvell://oauth/spotify"}));
    EXPECT_TRUE(later.forwardToRunningInstance({}));
    ASSERT_TRUE(processEventsUntil([&received] { return received.size() == 2; }));
    EXPECT_EQ(received[0],
              (std::vector<std::string>{"orvell://widget/open?trackID=1", "orvell://oauth/spotify"}));
    EXPECT_TRUE(received[1].empty());
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceNothingIsForwarded) {
    EXPECT_FALSE(SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"}));
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsReplaced) {
    // A plain file at the path makes the first attempt to listen fail; the one after its removal
    // succeeds.
    std::ofstream(socket) << "left behind";
    SingleInstance running(socket);
    EXPECT_TRUE(running.listen([](const std::vector<std::string>&) {}));
    EXPECT_TRUE(SingleInstance(socket).forwardToRunningInstance({}));
}

TEST_F(SingleInstanceTest, AnOversizedMessageIsDropped) {
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(
        running.listen([&received](const std::vector<std::string>& urls) { received.push_back(urls); }));
    // 65537 bytes of URL plus the newline make 65538, over the limit of 65536. The result is not
    // checked, as it is the listener that enforces the limit here.
    SingleInstance(socket).forwardToRunningInstance(
        {std::string(SingleInstance::maximumMessageSize + 1, 'a')});
    SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"});
    ASSERT_TRUE(processEventsUntil([&received] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"orvell://widget/open"}}));
}

// Connections of this user's that send nothing, as a stuck or hostile program holds them.
class IdleConnections {
public:
    IdleConnections(const std::filesystem::path& socket, int count) {
        const auto address = addressOf(socket);
        for (int index = 0; index < count; ++index) {
            const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The kernel completes the connect while the listener's queue has room, before the
            // instance accepts it, so no event loop is needed here.
            EXPECT_EQ(::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            connections_.push_back(connection);
        }
    }
    ~IdleConnections() {
        for (const int connection : connections_)
            ::close(connection);
    }

    // How many the other end has closed.
    int closed() const {
        int count = 0;
        for (const int connection : connections_) {
            char byte = 0;
            // recv gives 0 at the end of the stream and keeps doing so, so the count can be
            // polled; an open, silent connection gives -1 at once because of MSG_DONTWAIT.
            if (::recv(connection, &byte, 1, MSG_DONTWAIT) == 0) ++count;
        }
        return count;
    }

private:
    std::vector<int> connections_;
};

TEST_F(SingleInstanceTest, IdleConnectionsPastTheLimitAreDropped) {
    // An hour keeps the time limit out of the way, so the count limit alone explains the drops.
    SingleInstance running(socket, std::chrono::hours(1));
    ASSERT_TRUE(running.listen([](const std::vector<std::string>&) {}));

    const IdleConnections idle(socket, 20);

    // Of the 20 connections 8 are kept and 12 closed.
    ASSERT_TRUE(processEventsUntil([&] { return idle.closed() == 20 - SingleInstance::maximumConnections; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(idle.closed(), 20 - SingleInstance::maximumConnections);
}

TEST_F(SingleInstanceTest, AConnectionStillOpenAfterTheTimeLimitIsDroppedAndIsNoLaunch) {
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket, std::chrono::milliseconds(100));
    ASSERT_TRUE(running.listen([&](const std::vector<std::string>& urls) { received.push_back(urls); }));

    // Exactly as many as are allowed, so none is dropped for the count and the time limit has to
    // close all eight.
    const IdleConnections idle(socket, SingleInstance::maximumConnections);

    ASSERT_TRUE(processEventsUntil([&] { return idle.closed() == SingleInstance::maximumConnections; }));
    EXPECT_TRUE(received.empty());
    // This launch gets through only if the timed-out connections gave their places back.
    ASSERT_TRUE(SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"orvell://widget/open"}}));
}

TEST_F(SingleInstanceTest, TheFallbackSocketLivesInAFolderOfTheUsersOwn) {
    // Copied, because the pointer from getenv may not survive unsetenv; the value is put back
    // before the checks so that later tests find it.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    const auto path = SingleInstance::defaultSocketPath();
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(path.filename(), "orvell.socket");
    EXPECT_EQ(path.parent_path().filename(), "orvell-" + std::to_string(::getuid()));
}

// Another user may have made the folder first, in the shared temporary folder, to receive the
// URLs (login codes among them) of the user's later launches.
TEST_F(SingleInstanceTest, AFolderThatIsNotTheUsersOwnAndPrivateIsRefusedAtBothEnds) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const auto open = folder.path() / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    // Mode 0700 but another owner, so only the owner check can refuse it, whereas the folder above
    // fails by its mode.
    const auto foreign = folder.path() / "foreign";
    std::filesystem::create_directory(foreign);
    std::filesystem::permissions(foreign, std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown(foreign.c_str(), otherUser, otherUser), 0);
    // The link's target passes the check, so the refusal must come from the link itself.
    const auto link = folder.path() / "link";
    std::filesystem::create_directory_symlink(folder.path(), link);

    for (const auto& refused : {open, foreign, link}) {
        SCOPED_TRACE(refused.string());
        SingleInstance running(refused / "orvell.socket");
        EXPECT_FALSE(running.listen([](const std::vector<std::string>&) {}));
        EXPECT_FALSE(std::filesystem::exists(refused / "orvell.socket"));
    }

    // A later launch does not hand its URLs to a socket in such a folder either.
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen([&](const std::vector<std::string>& urls) { received.push_back(urls); }));
    // The link leads to the live socket, so the refusal comes from the folder check and not from a
    // missing listener.
    EXPECT_FALSE(SingleInstance(link / "orvell.socket").forwardToRunningInstance({"orvell://oauth/code"}));
    // Opened only after listen() has passed, which leaves a working socket in a folder that a
    // sender must refuse.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    EXPECT_FALSE(SingleInstance(socket).forwardToRunningInstance({"orvell://oauth/code"}));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceTest, ALaterLaunchSendsNothingToAListenerOfAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The other user's listener: bound where the running instance's socket would be, listening
    // (which fixes its credentials) as the other user; it reports how many bytes reached it.
    const pid_t listener = inChild([&] {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = addressOf(socket);
        // Bound while still root, as the other user could not create a socket in the private
        // folder.
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
        if (::setuid(otherUser) != 0 || ::listen(server, 1) != 0) return 1;
        const char ready = 'r';
        (void)!::write(report[1], &ready, 1);
        const int connection = ::accept(server, nullptr, nullptr);
        char buffer[4096];
        ssize_t total = 0;
        for (ssize_t count; (count = ::read(connection, buffer, sizeof buffer)) > 0;)
            total += count;
        (void)!::write(report[1], &total, sizeof total);
        return 0;
    });
    char ready = 0;
    // Waits for the listener's ready byte; otherwise the forward could fail merely because nobody
    // was listening yet.
    ASSERT_EQ(::read(report[0], &ready, 1), 1);

    EXPECT_FALSE(SingleInstance(socket).forwardToRunningInstance({"orvell://oauth/spotify?code=secret"}));

    // Starts at -1 so that a failed read cannot pass for zero bytes.
    ssize_t received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0);
    ::waitpid(listener, nullptr, 0);
    ::close(report[0]);
    ::close(report[1]);
}

TEST_F(SingleInstanceTest, TheRunningInstanceDropsAConnectionOfAnotherUserUnread) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen([&](const std::vector<std::string>& urls) { received.push_back(urls); }));
    // Opened up after the checks, so that the other user can reach the socket at all.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // Connecting also needs write permission on the socket file, which UserAccessOption gives to
    // the owner alone.
    std::filesystem::permissions(socket, std::filesystem::perms::all);

    const pid_t intruder = inChild([&] {
        if (::setuid(otherUser) != 0) return 1;
        const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = addressOf(socket);
        // Can succeed although the connection is dropped later, since the kernel queues it before
        // accept() checks the peer. Exit status 1 means a failed setuid, 2 a failed connect.
        if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
        const std::string message = "orvell://oauth/spotify?code=forged\n";
        // The running instance may already have dropped the connection: no SIGPIPE for that.
        (void)!::send(connection, message.data(), message.size(), MSG_NOSIGNAL);
        ::close(connection);
        return 0;
    });
    int status = -1;
    bool ended = false;
    // WNOHANG keeps the event loop turning while the child runs. `ended` remembers the success,
    // because a child can be reaped only once and a later waitpid would fail.
    ASSERT_TRUE(processEventsUntil(
        [&] { return ended = ended || ::waitpid(intruder, &status, WNOHANG) == intruder; }));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // Private again, or the sender's folder check would refuse the launch below.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"orvell://widget/open"}}));
}

} // namespace
} // namespace orvell
