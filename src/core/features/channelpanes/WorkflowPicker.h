#pragma once

#include <string>
#include <vector>

namespace orvell {

// One workflow picker of the Shortcuts pane: "None" (the empty name), then the listed workflows as
// the tool returned them. A stored workflow that the tool no longer lists stays selected, shown
// but not offered, and is flagged as missing; letter case counts.
struct WorkflowPicker {
    // The names after "None", in order; the missing stored name is last when there is one.
    std::vector<std::string> names;
    // Index into "None" followed by `names`; -1 for a stored value of blanks only, which matches
    // no entry.
    int selectedIndex = 0;
    bool isMissing = false;

    static WorkflowPicker make(const std::string& stored, const std::vector<std::string>& workflows);
};

} // namespace orvell
