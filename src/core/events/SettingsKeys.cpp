#include "core/events/SettingsKeys.h"

namespace orvell {

void OptionalStringSetting::write(platform::UserDefaults& defaults,
                                  const std::optional<std::string>& value) const {
    if (value) {
        defaults.set(key, *value);
    } else {
        defaults.remove(key);
    }
}

} // namespace orvell
