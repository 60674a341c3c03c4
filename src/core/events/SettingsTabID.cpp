/*
 * Keeps the selected tab as its raw text in the process's shared values. Both calls look the store
 * up anew, so they follow whichever one the dependencies currently supply.
 */
#include "core/events/SettingsTabID.h"

#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <string>

namespace orvell {

SettingsTabID SelectedSettingsTab::get() {
    const auto text = platform::dependency<platform::SharedValuesKey>()->stringValue(key);
    if (!text) return SettingsTabID::settings;
    // Unknown text, such as "general", falls back to the first tab.
    return fromRawValue<SettingsTabID>(*text).value_or(SettingsTabID::settings);
}

void SelectedSettingsTab::set(SettingsTabID tab) {
    platform::dependency<platform::SharedValuesKey>()->set(key, std::string(rawValue(tab)));
}

} // namespace orvell
