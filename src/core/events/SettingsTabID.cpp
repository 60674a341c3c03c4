#include "core/events/SettingsTabID.h"

#include "platform/defaults/SharedValues.h"

#include <string>

namespace orvell {

SettingsTabID SelectedSettingsTab::get() {
    const auto text = platform::SharedValues::shared().stringValue(key);
    if (!text) return SettingsTabID::settings;
    return fromRawValue<SettingsTabID>(*text).value_or(SettingsTabID::settings);
}

void SelectedSettingsTab::set(SettingsTabID tab) {
    platform::SharedValues::shared().set(key, std::string(rawValue(tab)));
}

} // namespace orvell
