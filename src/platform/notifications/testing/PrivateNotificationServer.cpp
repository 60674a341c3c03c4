#include "platform/notifications/testing/PrivateNotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr const char* notificationsService = "org.freedesktop.Notifications";
constexpr const char* notificationsPath = "/org/freedesktop/Notifications";
constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

void endProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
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
    char nofork[] = "--nofork";
    char printAddress[] = "--print-address";
    char* argv[] = {program, session, nofork, printAddress, nullptr};
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (failed != 0) {
        close(output[0]);
        throw std::runtime_error("dbus-daemon could not be started");
    }
    std::string address;
    char character = 0;
    while (read(output[0], &character, 1) == 1 && character != '\n')
        address += character;
    close(output[0]);
    if (address.empty()) throw std::runtime_error("dbus-daemon printed no address");
    return address;
}

pid_t startMock(const std::string& address) {
    std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=" + address};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).starts_with("DBUS_SESSION_BUS_ADDRESS=")) continue;
        environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The system's Python, which has python3-dbusmock, whatever else is first on the path.
    char program[] = "/usr/bin/python3";
    char module[] = "-m";
    char dbusmock[] = "dbusmock";
    char templateOption[] = "--template";
    char templateName[] = "notification_daemon";
    char* argv[] = {program, module, dbusmock, templateOption, templateName, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        throw std::runtime_error("python3-dbusmock could not be started");
    }
    return pid;
}

} // namespace

PrivateNotificationServer::PrivateNotificationServer() {
    address_ = startBus(busPid_);
    connectionName_ = QString("orvell-test-bus-%1").arg(busPid_);
    mockPid_ = startMock(address_);

    const auto bus = connection();
    if (!bus.isConnected()) throw std::runtime_error("cannot connect to the private bus");
    QDBusServiceWatcher watcher(notificationsService, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    // A bound on the wait, not a pause: the loop ends as soon as the server is on the bus.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(notificationsService)) loop.exec();
    if (!bus.interface()->isServiceRegistered(notificationsService)) {
        throw std::runtime_error("the mock notification server did not appear on the bus");
    }
}

PrivateNotificationServer::~PrivateNotificationServer() {
    QDBusConnection::disconnectFromBus(connectionName_);
    endProcess(mockPid_);
    endProcess(busPid_);
}

QDBusConnection PrivateNotificationServer::connection() const {
    return QDBusConnection::connectToBus(QString::fromStdString(address_), connectionName_);
}

std::vector<PrivateNotificationServer::Notify> PrivateNotificationServer::notifyCalls() const {
    const auto reply =
        connection().call(QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                         mockInterface, "GetMethodCalls")
                          << QString("Notify"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("GetMethodCalls failed: " + reply.errorMessage().toStdString());
    }
    std::vector<Notify> calls;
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
        Notify call;
        call.appName = arguments.value(0).toString();
        call.replacesID = arguments.value(1).toUInt();
        call.summary = arguments.value(3).toString();
        call.body = arguments.value(4).toString();
        call.actions = arguments.value(5).toStringList();
        const auto hints = arguments.value(6).value<QDBusArgument>();
        hints >> call.hints;
        call.expireTimeout = arguments.value(7).toInt();
        calls.push_back(std::move(call));
    }
    list.endArray();
    return calls;
}

void PrivateNotificationServer::click(uint id) const {
    auto message =
        QDBusMessage::createMethodCall(notificationsService, notificationsPath, mockInterface, "EmitSignal");
    message << QString(notificationsService) << QString("ActionInvoked") << QString("us")
            << QVariantList{QVariant::fromValue(id), QString("default")};
    const auto reply = connection().call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("EmitSignal failed: " + reply.errorMessage().toStdString());
    }
}

} // namespace platform
