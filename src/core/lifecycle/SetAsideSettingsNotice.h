#pragma once

#include "core/clients/NotificationServiceClient.h"
#include "platform/defaults/UserDefaults.h"

namespace orvell {

// Tells the user, in a notification, of each damaged settings file of `settings` that was set
// aside and replaced by empty settings, naming the copy that was kept. Each copy is told once.
void noticeSetAsideSettings(platform::UserDefaults& settings, const NotificationServiceClient& notifications);

} // namespace orvell
