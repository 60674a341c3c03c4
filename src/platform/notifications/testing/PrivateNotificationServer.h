#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A session bus of the test's own (dbus-daemon) with python3-dbusmock's notification server on
// it, so no test reaches the user's desktop. Needs a QCoreApplication. Both programs are ended by
// their process identifiers when the object goes away.
class PrivateNotificationServer {
public:
    // What the server was asked to show.
    struct Notify {
        QString appName;
        uint replacesID = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    PrivateNotificationServer();
    ~PrivateNotificationServer();

    PrivateNotificationServer(const PrivateNotificationServer&) = delete;
    PrivateNotificationServer& operator=(const PrivateNotificationServer&) = delete;

    // A connection to the private bus.
    QDBusConnection connection() const;

    std::vector<Notify> notifyCalls() const;
    // The server reports that the user clicked notification `id`.
    void click(uint id) const;

private:
    QDBusConnection mockConnection() const;

    std::string address_;
    QString connectionName_;
    pid_t busPid_ = -1;
    pid_t mockPid_ = -1;
};

} // namespace platform
