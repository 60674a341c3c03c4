#pragma once

#include <functional>
#include <string>

namespace orvell {

// Opens a URL with the desktop's handler for it (the default browser for web pages). Call it on
// the main queue.
struct OpenURLClient {
    // True when the URL was handed to an application; what a false answer means is the caller's
    // business.
    std::function<bool(const std::string& url)> open;
};

// Live: plintha's desktop URL opener. Test: reports "openURLClient.open" and answers false.
struct OpenURLClientKey {
    using Value = OpenURLClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
