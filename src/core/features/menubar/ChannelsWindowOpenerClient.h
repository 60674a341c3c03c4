#pragma once

#include <functional>

namespace orvell {

// Opens the Channels, Settings and Welcome windows for code that has no window of its own.
struct ChannelsWindowOpenerClient {
    // Callable from any thread; the windows are opened on the main queue, with the application
    // brought to the front.
    std::function<void()> show;
    std::function<void()> showSettings;
    std::function<void()> showWelcome{};
};

// Live: installed by the application at start-up over its window openers; until then every use
// reports that it is missing. Test: every operation reports "ChannelsWindowOpenerClient.<operation>"
// and throws.
struct ChannelsWindowOpenerClientKey {
    using Value = ChannelsWindowOpenerClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
