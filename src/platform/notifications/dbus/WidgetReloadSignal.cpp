/*
 * Broadcasts the widget kind as a D-Bus signal; a true result means the message was queued on a
 * connected bus, not that a widget program received it.
 */
#include "platform/notifications/dbus/WidgetReloadSignal.h"

#include <QDBusMessage>
#include <QString>

#include <utility>

namespace platform {

WidgetReloadSignal::WidgetReloadSignal(QDBusConnection connection) : connection_(std::move(connection)) {}

bool WidgetReloadSignal::reloadTimelines(const std::string& kind) const {
    auto signal = QDBusMessage::createSignal(objectPath, interfaceName, member);
    signal << QString::fromStdString(kind);
    return connection_.isConnected() && connection_.send(signal);
}

} // namespace platform
