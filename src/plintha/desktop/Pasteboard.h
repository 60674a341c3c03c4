#pragma once

#include <functional>
#include <string>

namespace plintha {

// Replaces what the desktop's clipboard holds with `text` as plain text. Call it on the main
// queue.
using Pasteboard = std::function<void(const std::string& text)>;

// Live: set by the program at start-up (the Qt application's clipboard); until then a call reports
// that it has no live value. Test: unimplemented ("Pasteboard.setString").
struct PasteboardKey {
    using Value = Pasteboard;
    static Value liveValue();
    static Value testValue();
};

} // namespace plintha
