/*
 * Holds the setting code that needs more than a plain read or write: removal of an absent string
 * and the check on the publish delay.
 */
#include "core/events/SettingsKeys.h"

#include <cmath>

namespace orvell {

void OptionalStringSetting::write(platform::UserDefaults& defaults,
                                  const std::optional<std::string>& value) const {
    if (value) {
        defaults.set(key, *value);
    } else {
        defaults.remove(key);
    }
}

double SettingsKeys::publishDelaySeconds(const platform::UserDefaults& defaults) {
    const double seconds = publishDelay.read(defaults);
    // isfinite turns away NaN and both infinities, so -1 gives 300, while 0 stays 0.
    return std::isfinite(seconds) && seconds >= 0 ? seconds : publishDelay.defaultValue;
}

} // namespace orvell
