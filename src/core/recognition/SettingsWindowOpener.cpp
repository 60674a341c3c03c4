/*
 * Supplies openers that can be called at once: the live one holds an empty lambda, as calling an
 * unset std::function would throw.
 */
#include "core/recognition/SettingsWindowOpener.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

SettingsWindowOpener SettingsWindowOpenerKey::liveValue() {
    return {.showSettings = [] {}};
}

SettingsWindowOpener SettingsWindowOpenerKey::testValue() {
    return {.showSettings = [] { platform::reportUnimplemented("SettingsWindowOpener.showSettings"); }};
}

} // namespace orvell
