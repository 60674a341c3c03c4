#pragma once

#include <QDBusConnection>

#include <string>

namespace platform {

// Tells the widget program that a widget's record changed: a D-Bus signal on the session bus,
// which any number of widget windows (or none) may receive; nothing waits for an answer. The
// widget program listens for `member` on `interfaceName` at `objectPath`; the one argument is the
// widget kind.
class WidgetReloadSignal {
public:
    static constexpr const char* objectPath = "/org/orvell/Widgets";
    static constexpr const char* interfaceName = "org.orvell.Widgets";
    static constexpr const char* member = "ReloadTimelines";

    explicit WidgetReloadSignal(QDBusConnection connection);

    // Returns whether the signal went out; without a bus it does not.
    bool reloadTimelines(const std::string& kind) const;

private:
    QDBusConnection connection_;
};

} // namespace platform
