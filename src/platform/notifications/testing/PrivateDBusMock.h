#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A session bus of the test's own (dbus-daemon) with python3-dbusmock serving one name on it, so
// no test reaches the user's desktop. Needs a QCoreApplication. Both programs are ended by their
// process identifiers when the object goes away.
class PrivateDBusMock {
public:
    // A service as one of dbusmock's templates makes it ("notification_daemon", ...).
    struct Template {
        QString name;
        QString service;
    };
    // An empty object `path` with `interface` under `service`; methods are added with addMethod.
    struct Object {
        QString service;
        QString path;
        QString interface;
    };

    explicit PrivateDBusMock(const Template& served);
    explicit PrivateDBusMock(const Object& served);
    ~PrivateDBusMock();

    PrivateDBusMock(const PrivateDBusMock&) = delete;
    PrivateDBusMock& operator=(const PrivateDBusMock&) = delete;

    // The address of the private bus, for programs the test starts.
    const std::string& address() const { return address_; }
    // A connection to the private bus.
    QDBusConnection connection() const;

    // Adds `method` to the mocked object at `path`; `code` is the Python that runs on a call.
    void addMethod(const QString& path, const QString& interface, const QString& method,
                   const QString& inSignature, const QString& outSignature, const QString& code = {}) const;
    // The arguments of each call of `method` on the object at `path`, oldest first.
    std::vector<QList<QVariant>> methodCalls(const QString& path, const QString& method) const;
    // Calls a method of dbusmock's control interface on the object at `path`.
    void control(const QString& path, const QString& method, const QList<QVariant>& arguments) const;

private:
    PrivateDBusMock();
    void startMock(std::vector<std::string> arguments, const QString& service);

    std::string address_;
    QString connectionName_;
    QString service_;
    pid_t busPid_ = -1;
    pid_t mockPid_ = -1;
};

} // namespace platform
