/*
 * Records that the Welcome window was seen, opens the History window and, when needsPermissionsTab
 * says so, the Settings window too.
 */
#include "core/features/settings/WelcomeFinish.h"

#include "core/events/SettingsKeys.h"
#include "core/events/SettingsTabID.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"

namespace orvell {

WelcomeFinish::WelcomeFinish()
    : defaults(platform::dependency<platform::UserDefaultsKey>()),
      history(platform::dependency<HistoryWindowOpenerClientKey>()),
      settings(platform::dependency<SettingsWindowOpenerKey>()),
      permissions(platform::dependency<PermissionsClientKey>()) {}

void WelcomeFinish::operator()() const {
    SettingsKeys::hasSeenWelcomeWindow.write(*defaults, true);
    history.show();
    if (!needsPermissionsTab(permissions)) return;
    // The tab is selected before the window is shown, so that Settings opens on Permissions and
    // not on a tab chosen earlier.
    SelectedSettingsTab::set(SettingsTabID::permissions);
    settings.showSettings();
}

} // namespace orvell
