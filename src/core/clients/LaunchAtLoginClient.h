#pragma once

#include <functional>
#include <string_view>

namespace orvell {

// The argument with which the desktop starts the application at login: a launch that shows no
// window of its own accord.
inline constexpr std::string_view hiddenLaunchArgument = "--hidden";

// Whether the desktop starts the application when the user logs in.
struct LaunchAtLoginClient {
    // Read back from the desktop each time.
    std::function<bool()> isEnabled;
    // Throws when the desktop's setting cannot be changed.
    std::function<void(bool isEnabled)> setEnabled;
};

// Live: the application sets one over its autostart entry at start-up; until then it reports that
// it has no live value and stays off. Test: reports "LaunchAtLoginClient.<operation>".
struct LaunchAtLoginClientKey {
    using Value = LaunchAtLoginClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
