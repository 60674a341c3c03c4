/*
 * Wraps a mocked notification server so that tests can read what it was asked to show and play the
 * user's part. notifyCalls() unpacks the recorded Notify arguments by position, while click() and
 * expire() make the mock emit the signals a real server would send.
 */
#include "platform/notifications/testing/PrivateNotificationServer.h"

#include <QDBusArgument>

namespace platform {

namespace {

constexpr const char* notificationsService = "org.freedesktop.Notifications";
constexpr const char* notificationsPath = "/org/freedesktop/Notifications";

} // namespace

PrivateNotificationServer::PrivateNotificationServer()
    : mock_(PrivateDBusMock::Template{"notification_daemon", notificationsService}) {}

QDBusConnection PrivateNotificationServer::connection() const {
    return mock_.connection();
}

std::vector<PrivateNotificationServer::Notify> PrivateNotificationServer::notifyCalls() const {
    std::vector<Notify> calls;
    for (const auto& arguments : mock_.methodCalls(notificationsPath, "Notify")) {
        Notify call;
        // Index 2, the icon, is skipped. value() gives an empty variant for a missing position, so
        // a short call yields defaults.
        call.appName = arguments.value(0).toString();
        call.replacesID = arguments.value(1).toUInt();
        call.summary = arguments.value(3).toString();
        call.body = arguments.value(4).toString();
        call.actions = arguments.value(5).toStringList();
        // The nested map arrives still marshalled and has to be streamed out into the hints.
        const auto hints = arguments.value(6).value<QDBusArgument>();
        hints >> call.hints;
        call.expireTimeout = arguments.value(7).toInt();
        calls.push_back(std::move(call));
    }
    return calls;
}

void PrivateNotificationServer::click(uint id) const {
    // The signature "us" stands for an unsigned id and a string, so the id is wrapped as a uint to
    // match.
    mock_.control(notificationsPath, "EmitSignal",
                  {QString(notificationsService), QString("ActionInvoked"), QString("us"),
                   QVariantList{QVariant::fromValue(id), QString("default")}});
}

void PrivateNotificationServer::expire(uint id) const {
    // Reason 1 means "expired" in the desktop notification specification.
    mock_.control(notificationsPath, "EmitSignal",
                  {QString(notificationsService), QString("NotificationClosed"), QString("uu"),
                   QVariantList{QVariant::fromValue(id), QVariant::fromValue(1u)}});
}

} // namespace platform
