#pragma once

#include <functional>

namespace orvell {

// Opens the History window for code that has no window of its own.
struct HistoryWindowOpenerClient {
    // Callable from any thread; the window is opened on the main queue, with the application
    // brought to the front.
    std::function<void()> show;
};

// Live: installed by the application at start-up over its window openers; until then every use
// reports that it is missing. Test: show reports "HistoryWindowOpenerClient.show" and throws.
struct HistoryWindowOpenerClientKey {
    using Value = HistoryWindowOpenerClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
