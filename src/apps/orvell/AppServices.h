#pragma once

#include "core/services/NotificationService.h"
#include "core/services/WidgetUpdateService.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/notifications/DBusNotificationCenter.h"
#include "platform/notifications/WidgetReloadSignal.h"
#include "ui/shell/SceneRegistry.h"

#include <memory>

namespace orvell {

// The services that live as long as the program (desktop notifications, the widget record, the
// global track actions) and the live clients through which the menu bar and the launch reach them
// and the recognition, channel-health and window services. Made on the Qt thread once the main
// queue is installed; `scenes` must outlive it. Ending it waits for the services' work.
class AppServices {
public:
    explicit AppServices(SceneRegistry& scenes);
    ~AppServices();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Sets the clients over these services in `values`.
    void configure(platform::DependencyValues& values);

private:
    SceneRegistry& scenes_;
    platform::WidgetReloadSignal widgetReload_;
    std::shared_ptr<platform::DBusNotificationCenter> notificationCenter_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<WidgetUpdateService> widgetUpdates_;
};

} // namespace orvell
