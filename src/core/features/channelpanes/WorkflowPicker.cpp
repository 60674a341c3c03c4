/*
 * Turns a stored workflow name and the tool's list into the picker's rows, selected index and
 * missing flag; when the list holds duplicates, the first match is selected.
 */
#include "core/features/channelpanes/WorkflowPicker.h"

#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <iterator>

namespace orvell {

WorkflowPicker WorkflowPicker::make(const std::string& stored, const std::vector<std::string>& workflows) {
    WorkflowPicker picker{.names = workflows};
    const auto listed = std::ranges::find(workflows, stored);
    picker.isMissing = !plintha::isBlank(stored) && listed == workflows.end();
    if (picker.isMissing) {
        picker.names.push_back(stored);
        // "None" takes index 0, so the size after the push is the index of the new last row:
        // {"Post"} plus "Gone" gives 2.
        picker.selectedIndex = static_cast<int>(picker.names.size());
    } else if (listed != workflows.end()) {
        picker.selectedIndex = static_cast<int>(std::distance(workflows.begin(), listed)) + 1;
    } else if (!stored.empty()) {
        // Only blanks: neither "None" nor any entry.
        picker.selectedIndex = -1;
    }
    return picker;
}

} // namespace orvell
