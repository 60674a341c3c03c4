#include "core/features/channelpanes/WorkflowPicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

struct Case {
    std::string stored;
    std::vector<std::string> workflows;
    std::vector<std::string> names;
    int selectedIndex;
    bool isMissing;
};

TEST(WorkflowPickerTest, StoredNamesAreSelectedOrFlaggedAsMissing) {
    const std::vector<Case> cases{
        // Listed: selected after "None"; the list keeps the tool's order and duplicates.
        {"Log", {"Post", "Log", "Log"}, {"Post", "Log", "Log"}, 2, false},
        // Empty: "None".
        {"", {"Post"}, {"Post"}, 0, false},
        // Not listed: kept as the last, selected entry and flagged.
        {"Gone", {"Post"}, {"Post", "Gone"}, 2, true},
        {"Gone", {}, {"Gone"}, 1, true},
        // Letter case counts.
        {"post", {"Post"}, {"Post", "post"}, 2, true},
        // Only blanks: not flagged, and no entry matches.
        {"  ", {"Post"}, {"Post"}, -1, false},
    };
    for (const auto& [stored, workflows, names, selectedIndex, isMissing] : cases) {
        const auto picker = WorkflowPicker::make(stored, workflows);
        EXPECT_EQ(picker.names, names) << stored;
        EXPECT_EQ(picker.selectedIndex, selectedIndex) << stored;
        EXPECT_EQ(picker.isMissing, isMissing) << stored;
    }
}

} // namespace
} // namespace orvell
