#pragma once

#include <filesystem>
#include <functional>

namespace orvell {

// Where the `shortcuts`-compatible tool is that lists and runs the user's workflows.
struct ShortcutsTool {
    std::function<std::filesystem::path()> path;
};

// Live: "orvell-shortcuts" beside the running program, which is where the build and the
// installation put it. Test: path reports "ShortcutsTool.path" and throws.
struct ShortcutsToolKey {
    using Value = ShortcutsTool;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
