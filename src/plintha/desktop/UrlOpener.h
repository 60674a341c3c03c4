#pragma once

#include <functional>
#include <string>

namespace plintha {

// Hands a URL to the desktop's default handler for its scheme (the browser, the mail program,
// the file manager); false when the desktop could not pass it on.
using UrlOpener = std::function<bool(const std::string& url)>;

// Live: set by the program at start-up (Qt's desktop services); until then a call reports that it
// has no live value and answers false. Test: unimplemented ("UrlOpener.open"), answering false.
struct UrlOpenerKey {
    using Value = UrlOpener;
    static Value liveValue();
    static Value testValue();
};

} // namespace plintha
