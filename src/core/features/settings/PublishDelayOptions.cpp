/*
 * Turns a publish delay into its picker title and maps a stored number of seconds back to the
 * offered option.
 */
#include "core/features/settings/PublishDelayOptions.h"

#include "platform/l10n/Localized.h"

#include <algorithm>

namespace orvell {

std::string publishDelayTitle(const PublishDelayOption& option) {
    return platform::localizedPlural(
        "settings.timing.duration.minutes %lld", option.minutes, {"{} minute", "{} minutes"},
        "Option of the publish-delay picker; the argument is a number of minutes", option.minutes);
}

std::optional<PublishDelayOption> publishDelayOption(double storedSeconds) {
    // Exact equality works because whole seconds fit a double exactly: 300 finds the 5-minute
    // entry, while 299.5 gives nothing.
    const auto found =
        std::find_if(publishDelayOptions.begin(), publishDelayOptions.end(),
                     [storedSeconds](const auto& option) { return option.seconds == storedSeconds; });
    if (found == publishDelayOptions.end()) return std::nullopt;
    return *found;
}

} // namespace orvell
