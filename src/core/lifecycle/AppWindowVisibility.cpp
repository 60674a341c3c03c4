/*
 * Asks the shared flags first and calls the dialog callback only when none of them is true; a flag
 * without a value counts as false.
 */
#include "core/lifecycle/AppWindowVisibility.h"

#include <algorithm>

namespace orvell {

bool anyAppWindowVisible(const platform::SharedValues& flags,
                         const std::function<bool()>& anyPostDialogVisible) {
    const bool flagged = std::ranges::any_of(
        appWindowFlags, [&flags](std::string_view flag) { return flags.boolValue(flag).value_or(false); });
    // An empty callback counts as no dialog, since calling an empty std::function throws.
    return flagged || (anyPostDialogVisible && anyPostDialogVisible());
}

} // namespace orvell
