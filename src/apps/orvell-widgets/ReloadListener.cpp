/*
 * Subscribes to the widget reload signal on the session bus and hands the kind it carries to the
 * function given at construction.
 */
#include "apps/orvell-widgets/ReloadListener.h"

#include "platform/notifications/dbus/WidgetReloadSignal.h"

#include <QDBusConnection>

#include <utility>

namespace orvell {

ReloadListener::ReloadListener(std::function<void(const QString& kind)> reload)
    : reload_(std::move(reload)) {}

bool ReloadListener::listen() {
    // The empty service name accepts the signal from whichever program sends it. SLOT names the
    // method as text, so a changed signature fails only at run time.
    return QDBusConnection::sessionBus().connect(
        QString(), platform::WidgetReloadSignal::objectPath, platform::WidgetReloadSignal::interfaceName,
        platform::WidgetReloadSignal::member, this, SLOT(reloadTimelines(QString)));
}

void ReloadListener::reloadTimelines(const QString& kind) {
    reload_(kind);
}

} // namespace orvell
