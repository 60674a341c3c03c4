#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// One notification as the application hands it to the desktop.
struct NotificationRequest {
    // A later request with the same identifier replaces the shown one.
    std::string identifier{};
    std::string title{};
    std::string body{};
    bool playsSound = true;
    // An image file (PNG, JPEG, ...) shown with the notification.
    std::optional<std::string> image{};
    // Handed back with a click.
    std::map<std::string, std::string> userInfo{};
    // An update of a shown notification: it replaces that one in place while it is on screen, and
    // shows nothing once it has closed, so the user does not see the same news twice.
    bool onlyUpdatesShown = false;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The user clicked a notification (its default action).
struct NotificationClick {
    std::string identifier;
    std::map<std::string, std::string> userInfo;
};

// The notification server did not take a notification; what() tells why.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's notifications: shows them and reports clicks on them.
class NotificationCenter {
public:
    using ClickHandler = std::function<void(const NotificationClick& click)>;

    virtual ~NotificationCenter() = default;

    // Shows the notification at once. Blocks until the server answered; throws NotificationError
    // when none answers or it refuses. Safe from any thread.
    virtual void add(const NotificationRequest& request) = 0;

    // Where clicks go from now on; they arrive on the thread that runs the desktop's event loop.
    virtual void setClickHandler(ClickHandler handler) = 0;
};

} // namespace platform
