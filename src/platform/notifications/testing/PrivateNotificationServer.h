#pragma once

#include "platform/notifications/testing/PrivateDBusMock.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace platform {

// A private session bus with python3-dbusmock's notification server on it (PrivateDBusMock).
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

    PrivateNotificationServer(const PrivateNotificationServer&) = delete;
    PrivateNotificationServer& operator=(const PrivateNotificationServer&) = delete;

    // A connection to the private bus.
    QDBusConnection connection() const;

    std::vector<Notify> notifyCalls() const;
    // The server reports that the user clicked notification `id`.
    void click(uint id) const;
    // The server reports that notification `id` expired and left the screen.
    void expire(uint id) const;

private:
    PrivateDBusMock mock_;
};

} // namespace platform
