#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// How the widget program opens an "orvell:" link in the application, which need not be running
// nor registered with the desktop. The ways are tried in order, each only when the one before
// could not take the link:
// 1. the running application's local socket;
// 2. the orvell program installed beside the widget program, started with the link;
// 3. the desktop's opener, only when the desktop names a handler of "orvell:" links (without one
//    the opener starts and fails unseen);
// 4. none: the user is told, and a warning logged.
class ApplicationLink {
public:
    struct Ways {
        // False when no application listens on the socket, or it is not this user's.
        std::function<bool(const std::string& link)> handToRunningApplication;
        // False when no program is installed beside this one or it cannot be started.
        std::function<bool(const std::string& link)> startInstalledApplication;
        // The desktop file that the desktop opens "orvell:" links with, if any.
        std::function<std::optional<std::string>()> registeredHandler;
        // False when the desktop's opener cannot be started.
        std::function<bool(const std::string& link)> openWithDesktop;
        // Shows the message without waiting for the user.
        std::function<void(const std::string& title, const std::string& message)> tellUser;
    };

    enum class Outcome { handedOver, started, openedByDesktop, failed };

    static constexpr std::string_view category = "ApplicationLink";

    explicit ApplicationLink(Ways ways) : ways_(std::move(ways)) {}

    Outcome open(const std::string& link) const;

private:
    Ways ways_;
};

} // namespace orvell
