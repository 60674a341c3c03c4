/*
 * Default window operations: the live pair does nothing until the application sets its own, and
 * the test pair reports a call that the test did not provide for.
 */
#include "core/lifecycle/AppScene.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

AppWindowsClient AppWindowsClientKey::liveValue() {
    return {
        .open = [](AppScene) { return false; },
        .anyAppWindowVisible = [] { return false; },
    };
}

AppWindowsClient AppWindowsClientKey::testValue() {
    return {
        .open = platform::unimplemented<bool(AppScene)>("AppWindowsClient.open", false),
        .anyAppWindowVisible = platform::unimplemented<bool()>("AppWindowsClient.anyAppWindowVisible", false),
    };
}

} // namespace orvell
