/*
 * Posts one notification for each path that the settings hand over, with the path filled into the
 * localized message.
 */
#include "core/lifecycle/SetAsideSettingsNotice.h"

#include "platform/l10n/Localized.h"

namespace orvell {

void noticeSetAsideSettings(platform::UserDefaults& settings,
                            const NotificationServiceClient& notifications) {
    // Taking the copies, not just reading them, is what keeps a later call from telling them
    // again. Two paths post two notifications; an empty result posts none.
    for (const auto& copy : settings.takeSetAsideCopies()) {
        notifications.postNotification(
            platform::localized("settingsSetAside.title", "Orvell's settings were reset",
                                "Title of the notification shown when a damaged settings file was set aside"),
            platform::localized(
                "settingsSetAside.message",
                "A settings file could not be read, so Orvell started with default settings. "
                "The damaged file was kept as {0}.",
                "Shown when a damaged settings file was set aside; {0} is the kept copy's path",
                copy.string()),
            std::nullopt, {});
    }
}

} // namespace orvell
