#include "core/recognition/SettingsWindowOpener.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/Unimplemented.h"

#include <utility>

namespace orvell {

namespace {
platform::LockIsolated<SettingsWindowOpener::ShowSettings>& installedOpener() {
    static platform::LockIsolated<SettingsWindowOpener::ShowSettings> opener;
    return opener;
}
} // namespace

void SettingsWindowOpener::installWindowOpener(ShowSettings showSettings) {
    installedOpener().setValue(std::move(showSettings));
}

SettingsWindowOpener SettingsWindowOpenerKey::liveValue() {
    return {.showSettings = [] {
        if (const auto show = installedOpener().value()) show();
    }};
}

SettingsWindowOpener SettingsWindowOpenerKey::testValue() {
    return {.showSettings = [] { platform::reportUnimplemented("SettingsWindowOpener.showSettings"); }};
}

} // namespace orvell
