/*
 * Finds the tool beside the running executable by resolving Linux's /proc/self/exe link whenever
 * path is called, not once at startup.
 */
#include "core/channels/shortcuts/ShortcutsTool.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ShortcutsTool ShortcutsToolKey::liveValue() {
    return {.path = [] {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvell-shortcuts";
    }};
}

ShortcutsTool ShortcutsToolKey::testValue() {
    return {.path = platform::unimplemented<std::filesystem::path()>("ShortcutsTool.path")};
}

} // namespace orvell
