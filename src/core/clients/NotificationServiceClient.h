#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orvell {

// The menu bar's way to the track-notification service, for plain messages to the user.
struct NotificationServiceClient {
    // Posts a desktop notification; without an identifier the service makes a fresh one. Callable
    // from any thread; returns once the notification was handed over. Never throws: the service
    // handles its own failures.
    std::function<void(const std::string& title, const std::string& body,
                       const std::optional<std::string>& identifier,
                       const std::map<std::string, std::string>& userInfo)>
        postNotification;
};

// Live: installed by the application at start-up over its notification service; until then every
// use reports that it is missing. Test: postNotification reports
// "NotificationServiceClient.postNotification" and throws.
struct NotificationServiceClientKey {
    using Value = NotificationServiceClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
