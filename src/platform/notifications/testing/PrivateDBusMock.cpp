/*
 * Runs a private dbus-daemon and a dbusmock process as children and talks to the mock over a named
 * Qt connection. Construction goes in a fixed order: the bus starts and prints its address, the
 * mock is started with that address in its environment, and the constructor returns once the
 * mock's service name is on the bus. After that, addMethod and control change the mock through its
 * control interface, and methodCalls reads back what it recorded.
 */
#include "platform/notifications/testing/PrivateDBusMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

void endProcess(pid_t pid) {
    // A pid of -1 means that no process was started. It must not reach kill(), where -1 addresses
    // every process the user may signal and 0 the caller's own process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so it does not stay behind as a zombie.
    waitpid(pid, &status, 0);
}

// Starts dbus-daemon on a bus of its own and returns the address it prints.
std::string startBus(pid_t& pid) {
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char program[] = "dbus-daemon";
    char session[] = "--session";
    // Without forking, the daemon remains the process whose pid was returned, so endProcess can
    // reach it later.
    char nofork[] = "--nofork";
    char printAddress[] = "--print-address";
    char* argv[] = {program, session, nofork, printAddress, nullptr};
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go: while it is open, the read below would never
    // see end of file if the daemon exited without printing.
    close(output[1]);
    if (failed != 0) {
        close(output[0]);
        throw std::runtime_error("dbus-daemon could not be started");
    }
    std::string address;
    char character = 0;
    // Reading stops at the newline, not at end of file, because the daemon keeps running with its
    // standard output open.
    while (read(output[0], &character, 1) == 1 && character != '\n')
        address += character;
    close(output[0]);
    if (address.empty()) throw std::runtime_error("dbus-daemon printed no address");
    return address;
}

void checkReply(const QDBusMessage& reply, const char* what) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error(std::string(what) + " failed: " + reply.errorMessage().toStdString());
    }
}

} // namespace

PrivateDBusMock::PrivateDBusMock() {
    address_ = startBus(busPid_);
    // The pid keeps the connection names of two mocks alive in one process apart, as Qt finds
    // connections by name.
    connectionName_ = QString("orvell-test-bus-%1").arg(busPid_);
}

// The delegated constructor has finished before startMock runs, so an exception from startMock
// still runs the destructor.
PrivateDBusMock::PrivateDBusMock(const Template& served) : PrivateDBusMock() {
    startMock({"--template", served.name.toStdString()}, served.service);
}

PrivateDBusMock::PrivateDBusMock(const Object& served) : PrivateDBusMock() {
    startMock({served.service.toStdString(), served.path.toStdString(), served.interface.toStdString()},
              served.service);
}

PrivateDBusMock::~PrivateDBusMock() {
    // Things end in the reverse order of their start: the test's connection, then the mock, and
    // last the bus both depend on.
    QDBusConnection::disconnectFromBus(connectionName_);
    endProcess(mockPid_);
    endProcess(busPid_);
}

void PrivateDBusMock::startMock(std::vector<std::string> arguments, const QString& service) {
    service_ = service;
    std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=" + address_};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The inherited address is dropped, so the environment holds just the private bus's
        // address and the mock cannot pick up the desktop's.
        if (std::string_view(*variable).starts_with("DBUS_SESSION_BUS_ADDRESS=")) continue;
        environment.emplace_back(*variable);
    }
    // The pointers are taken only once the list of strings is complete; adding another could move
    // the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The system's Python, which has python3-dbusmock, whatever else is first on the path.
    arguments.insert(arguments.begin(), {"/usr/bin/python3", "-m", "dbusmock"});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&mockPid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        mockPid_ = -1;
        endProcess(busPid_);
        throw std::runtime_error("python3-dbusmock could not be started");
    }

    const auto bus = connection();
    if (!bus.isConnected()) throw std::runtime_error("cannot connect to the private bus");
    // The watcher exists before the first check, so a name registered between that check and the
    // start of the loop still ends the wait.
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    // A bound on the wait, not a pause: the loop ends as soon as the mock is on the bus.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(service)) loop.exec();
    // The loop also ends when the time is up, so the name is checked again to tell the two cases
    // apart.
    if (!bus.interface()->isServiceRegistered(service)) {
        throw std::runtime_error("python3-dbusmock did not appear on the bus as " + service.toStdString());
    }
}

QDBusConnection PrivateDBusMock::connection() const {
    // Qt returns the existing connection for a name already in use, so repeated calls share one
    // connection until the destructor disconnects it.
    return QDBusConnection::connectToBus(QString::fromStdString(address_), connectionName_);
}

void PrivateDBusMock::addMethod(const QString& path, const QString& interface, const QString& method,
                                const QString& inSignature, const QString& outSignature,
                                const QString& code) const {
    control(path, "AddMethod", {interface, method, inSignature, outSignature, code});
}

void PrivateDBusMock::control(const QString& path, const QString& method,
                              const QList<QVariant>& arguments) const {
    auto message = QDBusMessage::createMethodCall(service_, path, mockInterface, method);
    message.setArguments(arguments);
    checkReply(connection().call(message), method.toUtf8().constData());
}

std::vector<QList<QVariant>> PrivateDBusMock::methodCalls(const QString& path, const QString& method) const {
    const auto reply = connection().call(
        QDBusMessage::createMethodCall(service_, path, mockInterface, "GetMethodCalls") << method);
    checkReply(reply, "GetMethodCalls");
    std::vector<QList<QVariant>> calls;
    // The reply is an array of structures, each a time followed by an array of variants. They have
    // to be read in exactly that order, so the time is read too, though it is not returned. A call
    // with the arguments "a" and 5 becomes a list of two values.
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QList<QVariant> arguments;
        list.beginStructure();
        list >> time;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            arguments.push_back(argument.variant());
        }
        list.endArray();
        list.endStructure();
        calls.push_back(std::move(arguments));
    }
    list.endArray();
    return calls;
}

} // namespace platform
