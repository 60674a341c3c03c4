#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The freedesktop notification server ("org.freedesktop.Notifications") on a D-Bus connection,
// the session bus in the application. A notification carries its image as "image-data" and a
// "default" action, which the server invokes when the user clicks the notification; that click
// goes to the click handler with the identifier and user info the notification was added with.
// A notification whose identifier is already shown replaces it. Create it on the thread that
// runs the Qt event loop; add() may be called from any thread.
class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";
    static constexpr int callTimeoutMilliseconds = 5000;

    DBusNotificationCenter(QDBusConnection connection, QString applicationName);

    void add(const NotificationRequest& request) override;
    void setClickHandler(ClickHandler handler) override;

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        std::string identifier;
        std::map<std::string, std::string> userInfo;
    };

    // Whether the server takes markup in bodies, asked once.
    bool serverReadsMarkup();

    QDBusConnection connection_;
    const QString applicationName_;
    std::mutex mutex_;
    std::map<uint, Shown> shown_;
    std::optional<bool> readsMarkup_;
    ClickHandler clickHandler_;
};

} // namespace platform
